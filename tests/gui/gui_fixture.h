// What every desktop-program test starts from: a temporary application folder with the
// bundled data copied in, a settings file of its own, the scripted platform the core tests
// use (message boxes and file dialogs answered in advance) and a modal runner that hands
// each of our own dialogs to an answer queued in advance. No test waits on a real modal:
// a dialog opened without a queued answer is recorded as unanswered and rejected.
#pragma once

#include "gui/app/main_window.h"
#include "gui/plumbing/modal_runner.h"
#include "tests/support/test_support.h"

#include <QDialog>
#include <QStringList>

class QListWidget;

namespace veltrop::gui {
class SubmitPage;
}

#include <deque>
#include <functional>
#include <memory>

namespace veltrop::gui::test {

// The texts of a list box's entries, in list order.
QStringList entriesOf(const QListWidget* list);

// Waits until the page's run has ended (at once when none runs), at most limitMs; false
// when it was still running then.
bool waitForRunEnd(SubmitPage& page, int limitMs = 15000);

class ScriptedModals : public ModalRunner {
public:
    // Runs each answer on the dialog (fill it, press its buttons by object name); the
    // dialog's result is what the answer left.
    int run(QDialog& dialog) override;

    std::deque<std::function<void(QDialog&)>> answers;
    QStringList opened;     // object names of the dialogs run, in order
    QStringList unanswered; // those that found no answer queued
};

class GuiFixture {
public:
    // firstUse false writes a settings file with the first-use flag cleared, so the
    // sign-up form does not open; true leaves no settings file at all.
    explicit GuiFixture(bool firstUse = false);
    ~GuiFixture();

    // Creates the main window (the creation steps run) and shows it.
    MainWindow& openWindow();
    // Closes the main window as the user does (the shutdown steps run) and destroys it.
    void closeWindow();
    MainWindow& window() { return *window_; }

    // The main window's widget of that object name, or nullptr.
    template <typename Widget> Widget* find(const QString& objectName) const {
        return window_ ? window_->findChild<Widget*>(objectName) : nullptr;
    }
    // The same, for a widget the test needs: a missing one ends the test program.
    template <typename Widget> Widget* get(const char* objectName) const {
        Widget* w = find<Widget>(QString::fromLatin1(objectName));
        if (w == nullptr)
            qFatal("no widget %s", objectName);
        return w;
    }
    // Queues the answer to the next dialog of ours that opens.
    void answerNextDialog(std::function<void(QDialog&)> answer) {
        modals.answers.push_back(std::move(answer));
    }
    // Presses a dialog's button (or any clickable child) by object name.
    static void click(QDialog& dialog, const QString& objectName);

    std::string file(const std::string& relative) const { return appFolder.file(relative); }

    veltrop::test::TempDir appFolder;
    std::string settingsPath;
    veltrop::test::FakePlatform platform;
    ScriptedModals modals;

private:
    std::unique_ptr<MainWindow> window_;
};

} // namespace veltrop::gui::test
