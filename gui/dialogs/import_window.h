// "Import and AutoRun": the files of the batch directory, turned into saved profiles
// ("Save Selected") or submitted at once ("Submit Selected"), or deleted. A modeless
// window: the main window stays usable while it is open. The run that "Submit Selected"
// starts on the Submit page closes it.
#pragma once

#include "core/app/import.h"

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QListWidget;
class QRadioButton;

namespace veltrop {
class Platform;
struct AppState;
} // namespace veltrop

namespace veltrop::gui {

class ImportWindow : public QDialog {
    Q_OBJECT
public:
    ImportWindow(AppState& state, Platform& platform, QWidget* parent = nullptr);

    // The batch directory read again into the list.
    void showBatchFiles();
    // The names selected, in list order.
    std::vector<std::string> selectedNames() const;

signals:
    // The import changed the site record, the profiles or the lists.
    void stateChanged();
    // "Submit Selected" has prepared the run (sites, engines): the main window switches to
    // the Submit page and presses Submit for this window.
    void submitRequested();

private slots:
    void submitSelected();
    void saveSelected();
    void deleteSelected();

private:
    // The import on a worker thread (user input held meanwhile); false after its failure
    // was shown.
    bool runImport(const std::function<void()>& import);

    AppState& state_;
    Platform& platform_;
    QListWidget* files_;
    QRadioButton* allEngines_;
    QRadioButton* majorEngines_;
};

} // namespace veltrop::gui
