/*
 * Builds the main window, its menu and the seven tab pages, and hands the window's moments
 * (creation, first show, page switch, tab-bar focus, close) to the core's step functions, which
 * work on the one AppState. The pages share that state through context_. A page's stateChanged or
 * siteRecordChanged signal makes every page redraw, and a few direct connections link Submit to
 * Engines and Options to the data update. Dialogs run through ModalRunner, and work on the store
 * files runs through runInBackground. Closing runs the shutdown at most once and then always
 * accepts.
 */
#include "gui/app/main_window.h"

#include "core/app/engine_choice.h"
#include "core/base/platform.h"
#include "core/site/site_indexnow.h"
#include "gui/dialogs/about_dialog.h"
#include "gui/dialogs/help_window.h"
#include "gui/dialogs/import_window.h"
#include "gui/dialogs/indexnow_dialog.h"
#include "gui/dialogs/rank_tracker_window.h"
#include "gui/dialogs/schedule_dialog.h"
#include "gui/dialogs/signup_dialog.h"
#include "gui/dialogs/update_dialog.h"
#include "gui/pages/engines_page.h"
#include "gui/pages/options_page.h"
#include "gui/pages/page_builder_page.h"
#include "gui/pages/ranking_page.h"
#include "gui/pages/search_page.h"
#include "gui/pages/site_data_page.h"
#include "gui/pages/submit_page.h"
#include "gui/plumbing/background.h"
#include "gui/plumbing/modal_runner.h"
#include "gui/plumbing/settings_snapshot.h"
#include "gui/widgets/help_context.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLayout>
#include <QMenuBar>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QUrl>

namespace veltrop::gui {

MainWindow::MainWindow(AppDir dir, SettingsStore settingsStore, Platform& platform,
                       ModalRunner& modals, QWidget* parent)
    : QMainWindow(parent), settingsStore_(std::move(settingsStore)), platform_(platform),
      modals_(modals), context_{state_, platform_, modals_} {
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Veltrop %1")
                       .arg(QString::fromUtf8(kProgramVersion.data(), kProgramVersion.size())));
    // Together with the fixed-size layout constraint below, these hints give a window that cannot
    // be resized or maximised.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    state_.dir = std::move(dir);

    buildMenu();

    pageControl_ = new QTabWidget(this);
    pageControl_->setObjectName(QStringLiteral("pages"));
    // Every page is laid out for this fixed 601 by 411 client area.
    pageControl_->setFixedSize(kClientWidth, kClientHeight);
    // The pages in tab order; "Site Data" first.
    pages_ = {new SiteDataPage(context_),    new EnginesPage(context_), new SubmitPage(context_),
              new PageBuilderPage(context_), new SearchPage(context_),  new RankingPage(context_),
              new OptionsPage(context_)};
    // The order of pages_ must follow the Page values, because page() indexes pages_ by a Page and
    // switchTo uses the same value as the tab index.
    for (TabPage* page : pages_) {
        pageControl_->addTab(page, page->caption());
        connect(page, &TabPage::stateChanged, this, &MainWindow::showEveryPageState);
        // Any page's change of the site record redraws the record on every page, the sender
        // included.
        connect(page, &TabPage::siteRecordChanged, this, [this] {
            for (TabPage* each : pages_)
                each->showSiteRecord();
        });
    }
    // These static_casts rely on each slot of pages_ holding the page type listed above.
    connect(static_cast<SubmitPage*>(page(Page::Submit)), &SubmitPage::runRunningShown,
            static_cast<EnginesPage*>(page(Page::Engines)), &EnginesPage::showRunRunning);
    connect(static_cast<EnginesPage*>(page(Page::Engines)), &EnginesPage::switchToPage, this,
            &MainWindow::switchTo);
    connect(static_cast<OptionsPage*>(page(Page::Options)), &OptionsPage::updateDataRequested, this,
            &MainWindow::runDataUpdate);
    connect(this, &MainWindow::debugModeSwitchedOn, static_cast<SubmitPage*>(page(Page::Submit)),
            &SubmitPage::switchDebugModeOn);
    setCentralWidget(pageControl_);
    pageControl_->tabBar()->installEventFilter(this);
    // The application-wide filter lets eventFilter catch F1 in every window of the program,
    // dialogs and modeless windows included.
    QApplication::instance()->installEventFilter(this);
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    // startUp gets the sign-up form as a callback, so the core decides whether it appears while
    // the window is still being built.
    startUp(state_, settingsStore_, platform_, [this] { runSignupForm(); });
    showEveryPageState();
    pageControl_->setCurrentIndex(0);
    // Connecting only after setCurrentIndex(0) keeps the page-switch steps from running for the
    // initial tab during construction.
    connect(pageControl_, &QTabWidget::currentChanged, this, &MainWindow::runPageSwitch);
}

MainWindow::~MainWindow() {
    // A window destroyed without being closed ends its run while the state it writes to
    // is still there (the pages themselves go only after the window's own members).
    static_cast<SubmitPage*>(page(Page::Submit))->endRunBeforeClose();
    // Removing the application filter stops events from reaching a window that is being torn down.
    QApplication::instance()->removeEventFilter(this);
}

void MainWindow::buildMenu() {
    const auto addItem = [](QMenu* menu, const QString& text, const char* name) {
        QAction* action = menu->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->setObjectName(QStringLiteral("fileMenu"));
    connect(addItem(file, tr("Update Data Files"), "updateDataAction"), &QAction::triggered, this,
            &MainWindow::runDataUpdate);
    connect(addItem(file, tr("IndexNow..."), "indexNowKeyAction"), &QAction::triggered, this,
            &MainWindow::editIndexNowKey);
    connect(addItem(file, tr("Rank Tracker..."), "rankTrackerAction"), &QAction::triggered, this,
            &MainWindow::openRankTracker);
    connect(addItem(file, tr("Import and AutoRun"), "importAction"), &QAction::triggered, this,
            &MainWindow::openImportWindow);
    file->addSeparator();
    // Exit goes through close(), so closeEvent's shutdown runs just as it does for the title-bar
    // button.
    connect(addItem(file, tr("Exit"), "exitAction"), &QAction::triggered, this, &QWidget::close);

    QMenu* help = menuBar()->addMenu(tr("&Help"));
    help->setObjectName(QStringLiteral("helpMenu"));
    connect(addItem(help, tr("Help"), "helpAction"), &QAction::triggered, this,
            &MainWindow::showHelpForFocus);
    connect(addItem(help, tr("Veltrop Home Page"), "productHomePageAction"), &QAction::triggered,
            this, [this] { openInBrowser(state_.settings.endpoints.productHomePage); });
    connect(addItem(help, tr("Norvane Home Page"), "makerHomePageAction"), &QAction::triggered,
            this, [this] { openInBrowser(state_.settings.endpoints.makerHomePage); });
    help->addSeparator();
    connect(addItem(help, tr("About Veltrop"), "aboutAction"), &QAction::triggered, this,
            &MainWindow::showAbout);
}

void MainWindow::openInBrowser(const std::string& url) {
    // The failure message includes the URL, so the user can open it by hand.
    if (!platform_.openUrl(url))
        platform_.showMessage("The web browser could not be opened for " + url);
}

namespace {
// The help file beside the program; in a build tree not yet copied, the source's.
QString helpFilePath() {
    QString besideProgram =
        QCoreApplication::applicationDirPath() + QStringLiteral("/help/veltrop-help.html");
    if (QFileInfo::exists(besideProgram))
        return besideProgram;
    // The fallback path is returned without checking that it exists.
    return QStringLiteral(VELTROP_SOURCE_HELP_FILE);
}
} // namespace

void MainWindow::showHelp(int helpContext) {
    QUrl url = QUrl::fromLocalFile(helpFilePath());
    // Context 0 opens the file at its start; context 12, for example, gives the fragment
    // "#context-12".
    if (helpContext != 0)
        url.setFragment(QStringLiteral("context-%1").arg(helpContext));
    if (platform_.openUrl(url.toString().toStdString()))
        return;
    // No browser to open: the help is shown in a window of the program, one for all topics.
    auto* window = findChild<HelpWindow*>(QString(), Qt::FindDirectChildrenOnly);
    if (window == nullptr)
        window = new HelpWindow(this);
    window->showTopic(url);
    window->show();
    window->raise();
    window->activateWindow();
}

void MainWindow::showHelpForFocus() {
    showHelp(helpContextOf(QApplication::focusWidget()));
}

void MainWindow::editIndexNowKey() {
    IndexNowDialog dialog(state_.site, state_.indexNowResendRecent, state_.settings, platform_,
                          this);
    connect(&dialog, &IndexNowDialog::scheduleRequested, this, [this, &dialog] {
        ScheduleDialog jobs(state_.dir.root(), cliProgramPath(), dialog.scheduledCommand(),
                            QStringLiteral("indexnow"), platform_, &dialog);
        modals_.run(jobs);
    });
    // Only an accepted dialog changes state_; a cancelled one leaves the key fields as they were.
    if (modals_.run(dialog) != QDialog::Accepted)
        return;
    const SiteRecord& chosen = dialog.site();
    state_.site.indexNowKey = chosen.indexNowKey;
    state_.site.indexNowKeyLocation = chosen.indexNowKeyLocation;
    state_.site.indexNowSitemap = chosen.indexNowSitemap;
    state_.site.indexNowAllUrls = chosen.indexNowAllUrls;
    state_.indexNowResendRecent = dialog.resendRecent();
    // Kept for the site's address too: its saved profiles load these from now on, whatever
    // key they were saved with.
    try {
        // dir and site are copied on the GUI thread, so the worker reads no member of state_ while
        // it runs.
        const AppDir dir = state_.dir;
        const SiteRecord site = state_.site;
        runInBackground([&] { recordSiteIndexNow(dir, site); });
    } catch (const std::exception& e) {
        platform_.showMessage(e.what());
    }
    showEveryPageState();
}

void MainWindow::showAbout() {
    AboutDialog about(this);
    connect(&about, &AboutDialog::makerHomePageRequested, this,
            [this] { openInBrowser(state_.settings.endpoints.makerHomePage); });
    connect(&about, &AboutDialog::debugModeRequested, this, [this] {
        // debugMode_ only goes from false to true, so the signal is emitted at most once per run
        // of the program.
        if (!debugMode_) {
            debugMode_ = true;
            emit debugModeSwitchedOn();
        }
    });
    modals_.run(about);
}

void MainWindow::runSignupForm() {
    SignupDialog form(snapshotOf(state_.settings), platform_, this);
    modals_.run(form);
}

void MainWindow::openRankTracker() {
    // rankTracker_ is a QPointer and turns null once the window deletes itself on close, so a
    // closed tracker is made anew.
    if (rankTracker_) {
        rankTracker_->raise();
        rankTracker_->activateWindow();
        return;
    }
    auto* window = new RankTrackerWindow(state_.dir, state_.settings, platform_, modals_, this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    connect(window, &RankTrackerWindow::sizeKept, this,
            [this](const QString& size) { state_.settings.rankTrackerSize = size.toStdString(); });
    rankTracker_ = window;
    window->show();
}

void MainWindow::openImportWindow() {
    // Every call makes a new window; lastImportWindow_ points only at the newest one, and becomes
    // null when that one closes.
    auto* window = new ImportWindow(state_, platform_, this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    auto* submit = static_cast<SubmitPage*>(page(Page::Submit));
    connect(window, &ImportWindow::stateChanged, this, &MainWindow::showEveryPageState);
    connect(window, &ImportWindow::submitRequested, this, [this, submit] {
        switchTo(Page::Submit);
        submit->startRun(/*autorun=*/true);
    });
    // The run it starts closes it once it has found sites to submit.
    connect(submit, &SubmitPage::autoRunWindowCloseRequested, window, &QWidget::close);
    lastImportWindow_ = window;
    window->show();
}

void MainWindow::runDataUpdate() {
    {
        UpdateDialog dialog(state_.dir, snapshotOf(submissionSettings(state_)), platform_, this);
        modals_.run(dialog);
    }
    // Whatever happened in the window, the engine index is read again.
    reloadEnginesAfterUpdate(state_);
    showEveryPageState();
}

void MainWindow::showEveryPageState() {
    for (TabPage* page : pages_)
        page->showState();
}

void MainWindow::switchTo(Page which) {
    // QTabWidget emits currentChanged only when the index actually changes, so switching to the
    // current page runs no page-switch steps.
    pageControl_->setCurrentIndex(static_cast<int>(which));
}

void MainWindow::runPageSwitch(int index) {
    // The index is -1 when the tab widget has no current tab; out-of-range values are ignored.
    if (index < 0 || index >= kPageCount)
        return;
    const auto which = static_cast<Page>(index);
    // The core's step runs first, then every page's pageSwitched, then entered only on the newly
    // shown page.
    pageSwitched(state_, which);
    for (TabPage* page : pages_)
        page->pageSwitched();
    pages_[static_cast<std::size_t>(index)]->entered();
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // showEvent comes on every show, for example after a minimise, but the core's shown step runs
    // only the first time.
    if (shownOnce_)
        return;
    shownOnce_ = true;
    mainWindowShown(state_);
    showEveryPageState();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // F1 in any window of the program: the help at the topic of the control it was pressed on.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1) {
        // The watched object may be a non-widget such as a window handle; then the focused widget
        // stands in for it.
        auto* widget = qobject_cast<QWidget*>(watched);
        showHelp(helpContextOf(widget != nullptr ? widget : QApplication::focusWidget()));
        // Returning true consumes F1, so the control it was pressed on does not handle it as well.
        return true;
    }
    if (watched == pageControl_->tabBar() && event->type() == QEvent::FocusIn) {
        pageControlEntered(state_);
        for (TabPage* page : pages_)
            page->pageControlEntered();
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The guard keeps the runs from being ended and the data from being written twice when close
    // is requested again.
    if (!shutDownDone_) {
        shutDownDone_ = true;
        // Whatever goes wrong while the runs end, shutdown still writes the user's data.
        try {
            // A ranking run still going is ended before shutdown writes anything.
            static_cast<RankingPage*>(page(Page::Ranking))->endRun();
            // A run still going is cancelled and has ended before anything is written.
            static_cast<SubmitPage*>(page(Page::Submit))->endRunBeforeClose();
        } catch (const std::exception& e) {
            // After an error here the message is shown and shutdown still goes on to write the
            // data.
            platform_.showMessage(e.what());
        }
        // A file that cannot be written is reported; the window closes all the same.
        for (const std::string& failure : shutDown(state_, settingsStore_))
            platform_.showMessage(failure);
    }
    // The close is always accepted, even when writing the data failed.
    event->accept();
}

} // namespace veltrop::gui
