// The main window: the menu and the seven pages. It owns the application state, runs the
// core's creation, shown, page-switch, focus and shutdown steps at their moments, and
// wires the pages together; everything else lives in the pages.
#pragma once

#include "core/app/app_state.h"
#include "core/base/app_dir.h"
#include "core/base/settings.h"
#include "gui/pages/tab_page.h"

#include <QMainWindow>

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
    QTabWidget* pageControl() const { return pageControl_; }
    TabPage* page(Page which) const { return pages_[static_cast<std::size_t>(which)]; }
    // Switches to a page as the user does by its tab (the page-switch steps run).
    void switchTo(Page which);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void runPageSwitch(int index);
    void showEveryPageState();

private:
    void buildMenu();
    void runSignupForm();

    AppState state_;
    SettingsStore settingsStore_;
    Platform& platform_;
    ModalRunner& modals_;
    PageContext context_;
    QTabWidget* pageControl_ = nullptr;
    std::array<TabPage*, kPageCount> pages_{};
    bool shownOnce_ = false;
    bool shutDownDone_ = false;
};

} // namespace veltrop::gui
