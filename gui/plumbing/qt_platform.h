// The desktop's side of the core's Platform: message boxes, file dialogs, sound and the
// web browser. The only place of the program that opens a QMessageBox or a QFileDialog.
// Every call may come from a worker thread: it is then carried out on the GUI thread and
// the worker waits for the answer. Where no screen can show a box (the offscreen and
// minimal platforms), a message is written to standard error instead.
#pragma once

#include "core/base/platform.h"

#include <QObject>

class QWidget;

namespace veltrop::gui {

class QtPlatform : public QObject, public Platform {
    Q_OBJECT
public:
    explicit QtPlatform(QObject* parent = nullptr);

    // The window the message boxes and file dialogs are centred on.
    void setDialogParent(QWidget* parent) { dialogParent_ = parent; }

    void showMessage(const std::string& text, const std::string& title = {}) override;
    std::optional<std::string> chooseSaveFile(const SaveFileChoice& choice) override;
    std::optional<std::string> chooseOpenFile(const OpenFileChoice& choice) override;
    void playSound(const std::string& path) override;
    void playInformationSound() override;
    bool openUrl(const std::string& url) override;

private:
    QWidget* dialogParent_ = nullptr;
};

// "Description|*.EXT;*.EXT2" as a QFileDialog filter: "Description (*.EXT *.EXT2)".
QString fileDialogFilter(const std::string& filter);

} // namespace veltrop::gui
