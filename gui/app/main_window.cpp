#include "gui/app/main_window.h"

#include "core/base/platform.h"
#include "gui/app/modal_runner.h"
#include "gui/dialogs/signup_dialog.h"
#include "gui/pages/engines_page.h"
#include "gui/pages/options_page.h"
#include "gui/pages/page_builder_page.h"
#include "gui/pages/ranking_page.h"
#include "gui/pages/search_page.h"
#include "gui/pages/site_data_page.h"
#include "gui/pages/submit_page.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLayout>
#include <QMenuBar>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>

namespace veltrop::gui {

MainWindow::MainWindow(AppDir dir, SettingsStore settingsStore, Platform& platform,
                       ModalRunner& modals, QWidget* parent)
    : QMainWindow(parent), settingsStore_(std::move(settingsStore)), platform_(platform),
      modals_(modals), context_{state_, platform_, modals_} {
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Veltrop %1")
                       .arg(QString::fromUtf8(kProgramVersion.data(), kProgramVersion.size())));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    state_.dir = std::move(dir);

    buildMenu();

    pageControl_ = new QTabWidget(this);
    pageControl_->setObjectName(QStringLiteral("pages"));
    pageControl_->setFixedSize(kClientWidth, kClientHeight);
    // The pages in tab order; "Site Data" first.
    pages_ = {new SiteDataPage(context_),    new EnginesPage(context_), new SubmitPage(context_),
              new PageBuilderPage(context_), new SearchPage(context_),  new RankingPage(context_),
              new OptionsPage(context_)};
    for (TabPage* page : pages_) {
        pageControl_->addTab(page, page->caption());
        connect(page, &TabPage::stateChanged, this, &MainWindow::showEveryPageState);
    }
    connect(static_cast<EnginesPage*>(page(Page::Engines)), &EnginesPage::switchToPage, this,
            &MainWindow::switchTo);
    setCentralWidget(pageControl_);
    pageControl_->tabBar()->installEventFilter(this);
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    startUp(state_, settingsStore_, platform_, [this] { runSignupForm(); });
    showEveryPageState();
    pageControl_->setCurrentIndex(0);
    connect(pageControl_, &QTabWidget::currentChanged, this, &MainWindow::runPageSwitch);
}

MainWindow::~MainWindow() = default;

void MainWindow::buildMenu() {
    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->setObjectName(QStringLiteral("fileMenu"));
    QAction* exit = file->addAction(tr("Exit"));
    exit->setObjectName(QStringLiteral("exitAction"));
    connect(exit, &QAction::triggered, this, &QWidget::close);
    QMenu* help = menuBar()->addMenu(tr("&Help"));
    help->setObjectName(QStringLiteral("helpMenu"));
}

void MainWindow::runSignupForm() {
    SignupDialog form(this);
    modals_.run(form);
}

void MainWindow::showEveryPageState() {
    for (TabPage* page : pages_)
        page->showState();
}

void MainWindow::switchTo(Page which) {
    pageControl_->setCurrentIndex(static_cast<int>(which));
}

void MainWindow::runPageSwitch(int index) {
    if (index < 0 || index >= kPageCount)
        return;
    const auto which = static_cast<Page>(index);
    pageSwitched(state_, which);
    for (TabPage* page : pages_)
        page->pageSwitched();
    pages_[static_cast<std::size_t>(index)]->entered();
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (shownOnce_)
        return;
    shownOnce_ = true;
    mainWindowShown(state_);
    showEveryPageState();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == pageControl_->tabBar() && event->type() == QEvent::FocusIn) {
        pageControlEntered(state_);
        for (TabPage* page : pages_)
            page->pageControlEntered();
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!shutDownDone_) {
        shutDownDone_ = true;
        // A file that cannot be written is reported; the window closes all the same.
        for (const std::string& failure : shutDown(state_, settingsStore_))
            platform_.showMessage(failure);
    }
    event->accept();
}

} // namespace veltrop::gui
