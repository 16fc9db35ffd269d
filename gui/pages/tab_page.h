// The base of the main window's seven pages. A page holds its controls and keeps the
// application state (AppState) in step with them: an edit goes into the state at once,
// and showState() puts the state back into the controls after something else changed it.
#pragma once

#include "core/app/app_state.h"

#include <QWidget>

namespace veltrop {
class Platform;
class SettingsStore;
} // namespace veltrop

namespace veltrop::gui {

class ModalRunner;

// What every page reaches: the state the main window owns, the platform (message boxes,
// file dialogs, sound, browser) and the runner of our own modal dialogs.
struct PageContext {
    AppState& state;
    Platform& platform;
    ModalRunner& modals;
};

class TabPage : public QWidget {
    Q_OBJECT
public:
    TabPage(PageContext& context, QWidget* parent = nullptr);

    // The tab's caption ("Site Data", "Engines", …).
    virtual QString caption() const = 0;
    // Puts the state into the controls: after the window's creation steps, when the window
    // is first shown, and whenever another page announced stateChanged().
    virtual void showState() {}
    // Puts what the page shows of the site record (and its last submission) into the
    // controls, after another page announced siteRecordChanged(). A page that shows none of
    // it leaves its controls alone: a run that loads a site's profile must not make the
    // window compare its long engine lists again.
    virtual void showSiteRecord() { showState(); }
    // The user switched pages (this one or another), after the core's page-switch step.
    virtual void pageSwitched() {}
    // The user switched to this page, after pageSwitched() has gone to every page.
    virtual void entered() {}
    // The input focus entered the page control (the tab bar), after the core's step.
    virtual void pageControlEntered() {}

signals:
    // This page changed state that other pages show; the window asks each to showState().
    void stateChanged();
    // This page changed the site record (or its last submission) and nothing else; the
    // window asks each page to showSiteRecord().
    void siteRecordChanged();

protected:
    AppState& state() { return context_.state; }
    Platform& platform() { return context_.platform; }
    ModalRunner& modals() { return context_.modals; }

    PageContext& context_;
};

} // namespace veltrop::gui
