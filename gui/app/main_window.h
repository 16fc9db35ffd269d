// The main window: the menu and the seven pages. It owns the application state, runs the
// core's creation, shown, page-switch, focus and shutdown steps at their moments, and
// wires the pages together; everything else lives in the pages. F1 anywhere in the program
// opens the help at the topic of the control it was pressed on.
#pragma once

#include "core/app/app_state.h"
#include "core/base/app_dir.h"
#include "core/base/settings.h"
#include "gui/pages/tab_page.h"

#include <QMainWindow>
#include <QPointer>

#include <array>
#include <memory>

class QTabWidget;

namespace veltrop::gui {

class ModalRunner;

// The client area of the main window (the pages; the menu bar sits above it).
inline constexpr int kClientWidth = 601;
inline constexpr int kClientHeight = 411;
inline constexpr int kPageCount = 7;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // Runs the creation steps at once (settings, catalogue, site record, version check,
    // the sign-up form on first use, custom message, custom engines).
    MainWindow(AppDir dir, SettingsStore settingsStore, Platform& platform, ModalRunner& modals,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    AppState& state() { return state_; }
    const SettingsStore& settingsStore() const { return settingsStore_; }
    Platform& platform() { return platform_; }
    ModalRunner& modals() { return modals_; }
    QTabWidget* pageControl() const { return pageControl_; }
    TabPage* page(Page which) const { return pages_[static_cast<std::size_t>(which)]; }
    // Switches to a page as the user does by its tab (the page-switch steps run).
    void switchTo(Page which);
    // Opens the help file in the browser at the topic of a help context (0: its start).
    void showHelp(int helpContext);
    // Debug mode (the HTTP response trace), switched on by the About dialog's "&Debug".
    bool debugMode() const { return debugMode_; }
    // The Import and AutoRun window opened last, while it is open.
    QWidget* lastImportWindow() const { return lastImportWindow_; }

signals:
    // "&Debug" was pressed: the trace is on until the program ends.
    void debugModeSwitchedOn();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void runPageSwitch(int index);
    void showEveryPageState();
    void showHelpForFocus();
    void showAbout();
    // "IndexNow...": the current site's IndexNow key, its key file, and the sitemap and
    // choices its runs post with.
    void editIndexNowKey();
    // "Update Data Files" (menu, Options page): the window, then the engine index reloaded.
    void runDataUpdate();
    // "Rank Tracker...": the one modeless tracker window, opened or brought to the front.
    void openRankTracker();
    // "Import and AutoRun": a new modeless window over the batch directory.
    void openImportWindow();

private:
    void buildMenu();
    void runSignupForm();
    void openInBrowser(const std::string& url);

    AppState state_;
    SettingsStore settingsStore_;
    Platform& platform_;
    ModalRunner& modals_;
    PageContext context_;
    QTabWidget* pageControl_ = nullptr;
    std::array<TabPage*, kPageCount> pages_{};
    bool shownOnce_ = false;
    bool shutDownDone_ = false;
    bool debugMode_ = false;
    QPointer<QWidget> lastImportWindow_;
    QPointer<QWidget> rankTracker_;
};

} // namespace veltrop::gui
