/*
 * Implements the fixture's helpers: reading a list's entry texts, waiting on a Submit page run,
 * answering dialogs from a queue, and building the main window over a prepared folder. The
 * constructor prepares the folder and settings before openWindow builds a window from them.
 * closeWindow undoes openWindow and does nothing when no window is open.
 */
#include "tests/gui/gui_fixture.h"

#include "gui/app/program_look.h"
#include "gui/pages/submit_page.h"

#include <QAbstractButton>
#include <QApplication>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>

namespace veltrop::gui::test {

QStringList entriesOf(const QListWidget* list) {
    QStringList entries;
    for (int i = 0; i < list->count(); ++i)
        entries << list->item(i)->text();
    return entries;
}

// running() is checked first because a spy made after the run ended would never see runFinished
// and would wait the whole limit.
bool waitForRunEnd(SubmitPage& page, int limitMs) {
    if (!page.running())
        return true;
    QSignalSpy ended(&page, &SubmitPage::runFinished);
    return ended.wait(limitMs);
}

int ScriptedModals::run(QDialog& dialog) {
    opened << dialog.objectName();
    // An empty queue rejects at once, so an unexpected dialog never blocks and is recorded for the
    // test to check.
    if (answers.empty()) {
        unanswered << dialog.objectName();
        return QDialog::Rejected;
    }
    auto answer = std::move(answers.front());
    answers.pop_front();
    // The result is preset to Rejected, so an answer that presses no accepting button yields
    // Rejected, whatever result the dialog held before.
    dialog.setResult(QDialog::Rejected);
    answer(dialog);
    return dialog.result();
}

// settingsPath can be built from appFolder because appFolder is declared first and so is already
// made.
GuiFixture::GuiFixture(bool firstUse) : settingsPath(appFolder.file("settings.ini")) {
    applyProgramLook();
    veltrop::test::copyBundledData(appFolder.path());
    if (!firstUse) {
        Settings settings;
        settings.firstTime = false;
        SettingsStore(settingsPath).write(settings);
    }
}

GuiFixture::~GuiFixture() = default;

MainWindow& GuiFixture::openWindow() {
    window_ = std::make_unique<MainWindow>(AppDir(appFolder.path()), SettingsStore(settingsPath),
                                           platform, modals);
    window_->show();
    QApplication::processEvents();
    return *window_;
}

void GuiFixture::closeWindow() {
    if (!window_)
        return;
    window_->close();
    window_.reset();
}

void GuiFixture::click(QDialog& dialog, const QString& objectName) {
    auto* button = dialog.findChild<QAbstractButton*>(objectName);
    // A missing button records a failure and returns from this function only; the answer calling
    // it keeps running.
    QVERIFY2(button != nullptr, qPrintable(objectName));
    QTest::mouseClick(button, Qt::LeftButton);
}

} // namespace veltrop::gui::test
