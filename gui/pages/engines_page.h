// The "Engines" page: the engine catalogue (Available Engines), the Engines to Submit list
// and the saved engine lists. Every change of the Engines to Submit list also makes the
// Submit page's run engine list its copy (the core's selection operations do both).
#pragma once

#include "gui/pages/tab_page.h"

#include <vector>

class QLabel;
class QPushButton;

namespace veltrop::gui {

class EngineListBox;

class EnginesPage : public TabPage {
    Q_OBJECT
public:
    explicit EnginesPage(PageContext& context, QWidget* parent = nullptr);

    QString caption() const override { return tr("Engines"); }
    void showState() override;
    void showSiteRecord() override {} // the engine lists show nothing of the site record
    void pageControlEntered() override;

public slots:
    // A submission run's controls show running (true) or idle again: "Move Selected",
    // "Select All Engines", "Major Engines" and "Clear All", which change the engine list
    // the run reads, are disabled while it runs.
    void showRunRunning(bool running);

signals:
    // "Select All Engines" chose every engine: the window shows the Submit page.
    void switchToPage(veltrop::Page page);

private slots:
    void showAvailableSelection();
    void moveSelectedEngines();
    void removeCurrentEngine();
    void selectAllEngines();
    void selectMajorEngines();
    void clearEnginesToSubmit();
    void askToSaveEngineList();
    void askToLoadEngineList();
    void dropOnAvailable();
    void dropOnToSubmit();

private:
    QLabel* availableHeading_;
    EngineListBox* availableList_;
    QLabel* toSubmitHeading_;
    EngineListBox* toSubmitList_;
    std::vector<QPushButton*> listChangingButtons_;
};

} // namespace veltrop::gui
