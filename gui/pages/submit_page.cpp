#include "gui/pages/submit_page.h"

#include "core/base/files.h"
#include "core/reports/email_report.h"
#include "core/reports/smtp_mail.h"
#include "core/reports/submission_report.h"
#include "core/reports/submission_reports.h"
#include "core/site/batch_lists.h"
#include "core/site/list_dialogs.h"
#include "core/site/sites_to_submit.h"
#include "gui/dialogs/http_responses_window.h"
#include "gui/dialogs/mail_report_dialog.h"
#include "gui/dialogs/named_item_dialog.h"
#include "gui/dialogs/pause_dialog.h"
#include "gui/plumbing/modal_runner.h"
#include "gui/plumbing/operation_thread.h"
#include "gui/plumbing/settings_snapshot.h"
#include "gui/plumbing/submission_bridge.h"
#include "gui/widgets/blinking_label.h"
#include "gui/widgets/choice_combo_box.h"
#include "gui/widgets/help_context.h"
#include "gui/widgets/led_counter.h"
#include "gui/widgets/status_lamp.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>

#include <utility>

namespace veltrop::gui {

namespace {

constexpr int kRunEnginesHelp = 1016;
constexpr int kSitesHelp = 1045;
// While a run goes on, the snapshot of the settings it reads is renewed this often, so an
// edit on the Options page reaches it.
constexpr int kSnapshotRefreshMs = 100;
// A run engine list handed over whole (at the end of each site) goes into the list view
// this many rows per pass of the event loop: 20,000 rows at once held the GUI thread for
// about 40 ms.
constexpr qsizetype kRunListFillRows = 2000;

QString qText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The first row where list and entries differ (the shorter one's length when one begins
// the other).
int firstDifference(const QListWidget& list, const QStringList& entries) {
    int first = 0;
    while (first < list.count() && first < entries.size() &&
           list.item(first)->text() == entries[first])
        ++first;
    return first;
}

bool showsEntries(const QListWidget& list, const QStringList& entries) {
    return list.count() == entries.size() && firstDifference(list, entries) == entries.size();
}

// Shows entries in list. A run changes its lists one entry at a time (an engine added to a
// result list, the first engine taken off the run engine list): such a change touches that
// one row instead of rebuilding the list, so a long list costs the window little.
void showEntries(QListWidget& list, const QStringList& entries) {
    const int shown = list.count();
    const auto text = [&list](int row) { return list.item(row)->text(); };
    const int first = firstDifference(list, entries);
    if (first == shown && first == entries.size())
        return;
    // Whether the rows after the first difference match the entries shifted by offset (+1:
    // an entry was inserted there, -1: that row was taken away).
    const auto restMatches = [&](int offset) {
        for (int row = offset < 0 ? first + 1 : first; row < shown; ++row) {
            if (text(row) != entries[row + offset])
                return false;
        }
        return true;
    };
    if (entries.size() == shown + 1 && restMatches(1)) {
        list.insertItem(first, entries[first]);
    } else if (entries.size() == shown - 1 && restMatches(-1)) {
        delete list.takeItem(first);
    } else {
        list.clear();
        list.addItems(entries);
    }
}

QStringList qTexts(const std::vector<std::string>& entries) {
    QStringList list;
    list.reserve(static_cast<qsizetype>(entries.size()));
    for (const std::string& entry : entries)
        list << QString::fromStdString(entry);
    return list;
}

QLabel* fixedLabel(const QString& text, QWidget* parent, QRect geometry) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(geometry);
    return label;
}

// Moves gauge to position, painted with the window's next update. QProgressBar::setValue
// paints the bar (and the page behind it) at once whenever the bar grows by a step, and a
// run hands the page the positions of many engines at a time: painting for each of them
// made the window repaint several times per batch, which slowed the run itself.
void showGaugePosition(QProgressBar& gauge, int position) {
    gauge.setUpdatesEnabled(false);
    gauge.setValue(position);
    gauge.setUpdatesEnabled(true); // schedules the one update
}

} // namespace

SubmitPage::SubmitPage(PageContext& context, QWidget* parent)
    : TabPage(context, parent), mailSender_(std::make_shared<SmtpMailSender>()),
      runThread_(new OperationThread(this)) {
    setHelpContext(this, helpTopic::kSubmitPage);
    setObjectName(QStringLiteral("submitPage"));
    buildLists();
    buildStatusPanel();
    buildRunButtons();
    showIdleTexts();
    showControlsRunning(false);
    showReportButtons(false);

    responsesWindow_ = new HttpResponsesWindow(this);
    bridge_ = std::make_unique<SubmissionBridge>(platform());
    connectBridge();
    connect(runThread_, &OperationThread::finished, this, &SubmitPage::runEnded);
    snapshotRefresh_.setInterval(kSnapshotRefreshMs);
    runListFill_.setInterval(0);
    connect(&runListFill_, &QTimer::timeout, this, &SubmitPage::fillRunEngineList);
    connect(&snapshotRefresh_, &QTimer::timeout, this, &SubmitPage::refreshSnapshots);
}

SubmitPage::~SubmitPage() {
    // The main window has ended any run before it lets its pages go; this is the last guard.
    endRunBeforeClose();
}

void SubmitPage::buildLists() {
    // The run engine list, top left.
    runHeading_ = new QLabel(this);
    runHeading_->setObjectName(QStringLiteral("runHeading"));
    runHeading_->setGeometry(6, 6, 120, 18);
    runCounter_ = new LedCounter(this);
    runCounter_->setObjectName(QStringLiteral("ledn1"));
    runCounter_->move(132, 3);
    runEngineList_ = new QListWidget(this);
    runEngineList_->setObjectName(QStringLiteral("ListBox3"));
    runEngineList_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    runEngineList_->setToolTip(tr("Listing of all engines that will be submitted."));
    runEngineList_->setGeometry(6, 28, 170, 190);
    runEngineList_->setUniformItemSizes(true);
    setHelpContext(runEngineList_, kRunEnginesHelp);

    // The results of the current site.
    fixedLabel(tr("Successful:"), this, QRect(184, 6, 100, 18));
    successCounter_ = new LedCounter(this);
    successCounter_->setObjectName(QStringLiteral("ledn2"));
    successCounter_->move(310, 3);
    successList_ = new QListWidget(this);
    successList_->setObjectName(QStringLiteral("successlist"));
    successList_->setGeometry(184, 28, 170, 84);
    successList_->setUniformItemSizes(true);
    fixedLabel(tr("Failed:"), this, QRect(184, 116, 100, 18));
    failedCounter_ = new LedCounter(this);
    failedCounter_->setObjectName(QStringLiteral("ledn3"));
    failedCounter_->move(310, 113);
    failedList_ = new QListWidget(this);
    failedList_->setObjectName(QStringLiteral("failedlist"));
    failedList_->setGeometry(184, 138, 170, 80);
    failedList_->setUniformItemSizes(true);

    // The sites of the run, top right.
    sitesHeading_ = new QLabel(qText(kSitesToSubmitHeading), this);
    sitesHeading_->setObjectName(QStringLiteral("sitestosubmitl"));
    sitesHeading_->setGeometry(362, 6, 229, 18);
    sitesList_ = new QListWidget(this);
    sitesList_->setObjectName(QStringLiteral("ListBox4"));
    sitesList_->setToolTip(tr("List of sites that will be submitted."));
    sitesList_->setGeometry(362, 28, 229, 110);
    setHelpContext(sitesList_, kSitesHelp);
    sitesDropDown_ = new ChoiceComboBox(this);
    sitesDropDown_->setObjectName(QStringLiteral("sitestosubmitcb"));
    sitesDropDown_->setToolTip(tr("Select an item to add to the site list"));
    sitesDropDown_->setGeometry(362, 142, 229, 24);
    setHelpContext(sitesDropDown_, kSitesHelp);
    sitesDropDown_->installEventFilter(this);
    sitesDropDown_->lineEdit()->installEventFilter(this);
    connect(sitesDropDown_, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        state().sitesToSubmit.dropDownText = text.toStdString();
    });

    const struct {
        const char* objectName;
        QString text;
        void (SubmitPage::*pressed)();
    } siteButtons[] = {
        {"addButton", tr("Add"), &SubmitPage::addEnteredSite},
        {"removeButton", tr("Remove"), &SubmitPage::removeSelectedSite},
        {"loadListButton", tr("Load List"), &SubmitPage::askToLoadBatchList},
        {"saveListButton", tr("Save List"), &SubmitPage::askToSaveBatchList},
    };
    int x = 362;
    for (const auto& entry : siteButtons) {
        auto* button = new QPushButton(entry.text, this);
        button->setObjectName(QString::fromLatin1(entry.objectName));
        button->setAutoDefault(false);
        button->setGeometry(x, 172, 55, 26);
        setHelpContext(button, kSitesHelp);
        connect(button, &QPushButton::clicked, this, entry.pressed);
        x += 58;
    }
}

void SubmitPage::buildStatusPanel() {
    auto* panel = new QLabel(this);
    panel->setObjectName(QStringLiteral("statusPanel"));
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setGeometry(6, 224, 585, 118);
    panel->lower();

    lamp_ = new StatusLamp(this);
    lamp_->setObjectName(QStringLiteral("Led"));
    lamp_->move(14, 233);
    statusText_ = new BlinkingLabel(this);
    statusText_->setObjectName(QStringLiteral("statusl"));
    statusText_->setGeometry(38, 231, 200, 20);
    QFont bold = statusText_->font();
    bold.setBold(true);
    statusText_->setFont(bold);
    inFlight_ = new QLabel(this);
    inFlight_->setObjectName(QStringLiteral("inFlightLabel"));
    inFlight_->setGeometry(244, 231, 180, 20);
    inFlight_->hide();

    fixedLabel(tr("Site:"), this, QRect(14, 256, 48, 18));
    beingSubmitted_ = new QLabel(this);
    beingSubmitted_->setObjectName(QStringLiteral("beingsubmittedl"));
    beingSubmitted_->setGeometry(64, 256, 360, 18);
    fixedLabel(tr("Engine:"), this, QRect(14, 276, 48, 18));
    currentEngine_ = new QLabel(this);
    currentEngine_->setObjectName(QStringLiteral("currentenginel"));
    currentEngine_->setGeometry(64, 276, 360, 18);

    fixedLabel(tr("Completed:"), this, QRect(14, 298, 74, 18));
    completedGauge_ = new QProgressBar(this);
    completedGauge_->setObjectName(QStringLiteral("ProgressBar1"));
    completedGauge_->setTextVisible(false);
    completedGauge_->setGeometry(90, 299, 284, 16);
    completedCounter_ = new LedCounter(this);
    completedCounter_->setObjectName(QStringLiteral("ledn6"));
    completedCounter_->move(382, 296);
    fixedLabel(tr("Remaining:"), this, QRect(14, 320, 74, 18));
    remainingGauge_ = new QProgressBar(this);
    remainingGauge_->setObjectName(QStringLiteral("ProgressBar2"));
    remainingGauge_->setTextVisible(false);
    remainingGauge_->setGeometry(90, 321, 284, 16);
    remainingCounter_ = new LedCounter(this);
    remainingCounter_->setObjectName(QStringLiteral("ledn7"));
    remainingCounter_->move(382, 318);
    for (QProgressBar* gauge : {completedGauge_, remainingGauge_}) {
        gauge->setRange(0, 0);
        gauge->setMaximum(1);
        gauge->setValue(0);
    }

    fixedLabel(tr("Successful:"), this, QRect(440, 256, 90, 18));
    successfulCounter_ = new LedCounter(this);
    successfulCounter_->setObjectName(QStringLiteral("ledn4"));
    successfulCounter_->move(538, 253);
    fixedLabel(tr("Failed:"), this, QRect(440, 282, 90, 18));
    failedSiteCounter_ = new LedCounter(this);
    failedSiteCounter_->setObjectName(QStringLiteral("ledn5"));
    failedSiteCounter_->move(538, 279);
}

void SubmitPage::buildRunButtons() {
    const struct {
        QPushButton** button;
        const char* objectName;
        QString text;
        void (SubmitPage::*pressed)();
    } buttons[] = {
        {&submitButton_, "BitBtn1", tr("Submit!"), nullptr},
        {&cancelButton_, "BitBtn2", tr("Cancel"), &SubmitPage::cancelRun},
        {&pauseButton_, "pausebtn", tr("Pause"), &SubmitPage::pauseRun},
        {&skipButton_, "skipbtn", tr("Skip"), &SubmitPage::skipEngine},
        {&htmlButton_, "BitBtn14", tr("HTML"), &SubmitPage::saveHtmlReport},
        {&textButton_, "BitBtn13", tr("Text"), &SubmitPage::saveTextReport},
        {&emailButton_, "BitBtn3", tr("E-Mail"), &SubmitPage::openEmailReport},
    };
    // The run's buttons from the left, the report buttons to the right.
    int x = 6;
    for (const auto& entry : buttons) {
        auto* button = new QPushButton(entry.text, this);
        button->setObjectName(QString::fromLatin1(entry.objectName));
        button->setAutoDefault(false);
        button->setGeometry(x, 350, 76, 28);
        if (entry.pressed != nullptr)
            connect(button, &QPushButton::clicked, this, entry.pressed);
        *entry.button = button;
        x += entry.button == &skipButton_ ? 109 : 80;
    }
    connect(submitButton_, &QPushButton::clicked, this, [this] { startRun(false); });
    QFont bold = submitButton_->font();
    bold.setBold(true);
    submitButton_->setFont(bold);
}

void SubmitPage::showState() {
    dropTakenRunEngines();
    while (runListFill_.isActive())
        fillRunEngineList();
    runHeading_->setText(QString::fromStdString(state().engines.runHeading));
    runCounter_->setValue(static_cast<int>(state().engines.runCounter));
    showEntries(*runEngineList_, qTexts(state().engines.runList));
    showSitesToSubmit();
}

void SubmitPage::entered() {
    enterSubmitPage(state().sitesToSubmit, state().site);
    showState();
}

void SubmitPage::showSitesToSubmit() {
    showEntries(*sitesList_, qTexts(state().sitesToSubmit.entries));
    const QString text = QString::fromStdString(state().sitesToSubmit.dropDownText);
    sitesDropDown_->setChoices(qTexts(state().sitesToSubmit.dropDownItems));
    if (sitesDropDown_->currentText() != text) {
        const QSignalBlocker quiet(sitesDropDown_);
        sitesDropDown_->setEditText(text);
    }
    // A long address shows from its start.
    if (!sitesDropDown_->hasFocus())
        sitesDropDown_->lineEdit()->setCursorPosition(0);
}

bool SubmitPage::eventFilter(QObject* watched, QEvent* event) {
    // The drop-down offers the saved sites as they are when it takes the focus.
    if (event->type() == QEvent::FocusIn &&
        (watched == sitesDropDown_ || watched == sitesDropDown_->lineEdit())) {
        reloadSitesDropDown(state().dir, state().sitesToSubmit);
        sitesDropDown_->setChoices(qTexts(state().sitesToSubmit.dropDownItems));
    }
    return TabPage::eventFilter(watched, event);
}

void SubmitPage::addEnteredSite() {
    state().sitesToSubmit.dropDownText = sitesDropDown_->currentText().toStdString();
    if (veltrop::addEnteredSite(state().sitesToSubmit))
        showSitesToSubmit();
}

void SubmitPage::removeSelectedSite() {
    std::optional<std::size_t> selected;
    if (QListWidgetItem* item = sitesList_->currentItem(); item != nullptr && item->isSelected())
        selected = static_cast<std::size_t>(sitesList_->row(item));
    if (veltrop::removeSelectedSite(state().sitesToSubmit, selected, platform()))
        showSitesToSubmit();
}

void SubmitPage::askToSaveBatchList() {
    if (!prepareBatchListSave(state().sitesToSubmit, platform()))
        return;
    NamedItemDialog dialog(
        saveBatchListKind(), [this] { return batchListNames(state().dir); }, {}, this);
    dialog.setOkAction([this](const std::string& name) {
        return saveBatchListNamed(state().dir, name, state().sitesToSubmit, platform());
    });
    modals().run(dialog);
}

void SubmitPage::askToLoadBatchList() {
    if (!prepareBatchListLoad(state().dir, platform()))
        return;
    NamedItemDialog dialog(
        loadBatchListKind(), [this] { return batchListNames(state().dir); },
        [this](const std::string& name) { deleteBatchListNamed(state().dir, name, platform()); },
        this);
    if (modals().run(dialog) != QDialog::Accepted)
        return;
    loadBatchListNamed(state().dir, dialog.name(), state().sitesToSubmit, platform());
    showSitesToSubmit();
}

// ---- The run ----

void SubmitPage::refreshSnapshots() {
    auto settings = snapshotOf(submissionSettings(state()));
    std::lock_guard lock(snapshotMutex_);
    settings_ = std::move(settings);
    customMessage_ = state().customMessage;
}

SettingsSnapshot SubmitPage::settingsSnapshot() const {
    std::lock_guard lock(snapshotMutex_);
    return settings_;
}

std::vector<std::string> SubmitPage::customMessageSnapshot() const {
    std::lock_guard lock(snapshotMutex_);
    return customMessage_;
}

RunObserver& SubmitPage::runDisplay() {
    return *bridge_;
}

void SubmitPage::setMailSender(std::shared_ptr<MailSender> sender) {
    mailSender_ = std::move(sender);
}

void SubmitPage::startRun(bool autorun) {
    if (running())
        return;
    refreshSnapshots();
    reports_ = std::make_unique<SubmissionReports>(
        state().dir, [this] { return settingsSnapshot(); },
        [this] { return customMessageSnapshot(); }, clock_, *mailSender_);
    RunServices services;
    services.dir = state().dir;
    services.control = &control_;
    services.observer = bridge_.get();
    services.platform = bridge_.get();
    services.clock = &clock_;
    services.settings = [this] { return settingsSnapshot(); };
    services.reports = reports_.get();
    run_ = std::make_unique<SubmissionRun>(std::move(services));
    // IndexNow engines post the URLs of the sitemap a site names (File > IndexNow...), read
    // by the run on its worker thread; without one, the site's address.
    IndexNowInputs indexNow;
    indexNow.siteSitemaps = true;
    indexNow.force = state().indexNowResendRecent;
    indexNow.choiceNames = {"tick \"Send again URLs posted recently\" in File > IndexNow...",
                            "tick \"Submit all URLs of the sitemap\" in File > IndexNow...",
                            "File > \"IndexNow...\" > Generate"};
    run_->setIndexNowInputs(std::move(indexNow));

    RunInputs inputs;
    inputs.sites = state().sitesToSubmit.entries;
    inputs.engines = state().engines.toSubmit;
    inputs.autorun = autorun;
    inputs.site = state().site;
    snapshotRefresh_.start();
    runEnd_ = RunEnd::NotStarted;
    runThread_->start(
        [this, inputs = std::move(inputs)]() mutable { runEnd_ = run_->start(std::move(inputs)); });
}

bool SubmitPage::running() const {
    return runThread_->running();
}

void SubmitPage::runEnded() {
    bridge_->deliverWaiting();
    dropTakenRunEngines();
    snapshotRefresh_.stop();
    if (!runThread_->failure().isEmpty())
        platform().showMessage(runThread_->failure().toStdString());
    const RunEnd end = runEnd_;
    lastRunEnd_ = end;
    if (end != RunEnd::NotStarted) {
        state().site = run_->site();
        lastResults_ = run_->results();
    }
    run_.reset();
    reports_.reset();
    inFlight_->hide();
    showControlsRunning(false);
    // The run changed no state but the site record: the engine lists are not compared
    // with the state again.
    emit siteRecordChanged();
    emit runFinished();
}

void SubmitPage::endRunBeforeClose() {
    if (!running())
        return;
    control_.cancel();
    // The run may be waiting for a message to be shown: the GUI thread serves it until the
    // run has ended.
    runThread_->waitForEnd();
}

void SubmitPage::connectBridge() {
    SubmissionBridge* b = bridge_.get();
    connect(b, &SubmissionBridge::statusTextChanged, statusText_, &QLabel::setText);
    connect(b, &SubmissionBridge::statusBlinkingChanged, statusText_, &BlinkingLabel::setBlinking);
    connect(b, &SubmissionBridge::lampColourChanged, this, [this](QRgb colour) {
        lamp_->setColour(QColor::fromRgb(colour));
        lamp_->setBlinkPeriod(1000);
    });
    connect(b, &SubmissionBridge::lampLitChanged, lamp_, &StatusLamp::setLit);
    connect(b, &SubmissionBridge::beingSubmittedChanged, this, [this](const QString& text) {
        beingSubmitted_->setText(text);
        // A long address can be read whole in the tooltip.
        beingSubmitted_->setToolTip(text);
    });
    connect(b, &SubmissionBridge::currentEngineChanged, currentEngine_, &QLabel::setText);
    connect(b, &SubmissionBridge::gaugeMaximumChanged, this, [this](int maximum) {
        completedGauge_->setMaximum(std::max(maximum, 1));
        remainingGauge_->setMaximum(std::max(maximum, 1));
    });
    connect(b, &SubmissionBridge::completedGaugeChanged, this,
            [this](int position) { showGaugePosition(*completedGauge_, position); });
    connect(b, &SubmissionBridge::remainingGaugeChanged, this,
            [this](int position) { showGaugePosition(*remainingGauge_, position); });
    connect(b, &SubmissionBridge::counterChanged, this, &SubmitPage::showCounter);
    connect(b, &SubmissionBridge::successListChanged, this,
            [this](const QStringList& entries) { showEntries(*successList_, entries); });
    connect(b, &SubmissionBridge::failedListChanged, this,
            [this](const QStringList& entries) { showEntries(*failedList_, entries); });
    connect(b, &SubmissionBridge::runEngineListChanged, this, &SubmitPage::showRunEngineList);
    connect(b, &SubmissionBridge::resultEntryInserted, this,
            [this](bool posted, int row, const QString& entry) {
                (posted ? successList_ : failedList_)->insertItem(row, entry);
            });
    connect(b, &SubmissionBridge::runEngineListFirstTaken, this, &SubmitPage::takeFirstRunEngine);
    connect(
        b, &SubmissionBridge::sitesLabelChanged, this, [this](const QString& text, bool warning) {
            sitesHeading_->setText(text);
            sitesHeading_->setStyleSheet(warning ? QStringLiteral("color: #FF0000;") : QString());
        });
    connect(b, &SubmissionBridge::controlsRunningChanged, this, &SubmitPage::showControlsRunning);
    connect(b, &SubmissionBridge::reportButtonsChanged, this, &SubmitPage::showReportButtons);
    connect(b, &SubmissionBridge::siteLoadedChanged, this,
            [this](const SiteRecord& site, const QString& lastSubmission) {
                state().site = site;
                state().lastRunText = lastSubmission.toStdString();
                emit siteRecordChanged();
            });
    connect(b, &SubmissionBridge::autoRunWindowCloseRequested, this,
            &SubmitPage::autoRunWindowCloseRequested);
    connect(b, &SubmissionBridge::requestsInFlightChanged, this, [this](int count) {
        inFlight_->setText(count == 1 ? tr("1 request in flight")
                                      : tr("%1 requests in flight").arg(count));
        inFlight_->setVisible(count > 0);
    });
    connect(b, &SubmissionBridge::debugCaptionChanged, responsesWindow_, &QWidget::setWindowTitle);
    connect(b, &SubmissionBridge::debugPageLoadedChanged, responsesWindow_,
            &HttpResponsesWindow::showPage);
}

void SubmitPage::showRunEngineList(const QStringList& entries) {
    // The run engine list is what the run leaves in it (after a cancel, the engines it did
    // not reach) until the engine selection changes it again. The engines taken before
    // go first, so that the rows shown are compared with the entries as they stand.
    dropTakenRunEngines();
    std::vector<std::string>& runList = state().engines.runList;
    runList.clear();
    runList.reserve(static_cast<std::size_t>(entries.size()));
    for (const QString& entry : entries)
        runList.push_back(entry.toStdString());
    runListFill_.stop();
    runListRows_.clear();
    if (entries.size() <= kRunListFillRows || showsEntries(*runEngineList_, entries)) {
        showEntries(*runEngineList_, entries);
        return;
    }
    runEngineList_->clear();
    runListRows_ = entries;
    runListRowsShown_ = 0;
    fillRunEngineList();
}

void SubmitPage::fillRunEngineList() {
    const qsizetype rows = std::min(kRunListFillRows, runListRows_.size() - runListRowsShown_);
    if (rows > 0) {
        runEngineList_->addItems(runListRows_.mid(runListRowsShown_, rows));
        runListRowsShown_ += rows;
    }
    if (runListRowsShown_ < runListRows_.size()) {
        runListFill_.start();
    } else {
        runListFill_.stop();
        runListRows_.clear();
        runListRowsShown_ = 0;
    }
}

void SubmitPage::takeFirstRunEngine() {
    // Taking the front of a long list for each engine would cost the run's pace (the list
    // view moves every row and lays the list out again for each removal, the vector moves
    // every entry): the engines taken go out of both together, once the calls waiting have
    // been shown.
    if (runEnginesTaken_++ == 0)
        QTimer::singleShot(0, this, &SubmitPage::dropTakenRunEngines);
}

void SubmitPage::dropTakenRunEngines() {
    const std::size_t taken = std::exchange(runEnginesTaken_, 0);
    if (taken == 0)
        return;
    const int rows = std::min(runEngineList_->count(), static_cast<int>(taken));
    if (rows > 0)
        runEngineList_->model()->removeRows(0, rows);
    // Engines taken beyond the rows shown so far leave the rows still to be filled in.
    if (runListFill_.isActive())
        runListRowsShown_ +=
            std::min(static_cast<qsizetype>(taken) - rows, runListRows_.size() - runListRowsShown_);
    std::vector<std::string>& runList = state().engines.runList;
    const std::size_t entries = std::min(taken, runList.size());
    runList.erase(runList.begin(), runList.begin() + static_cast<std::ptrdiff_t>(entries));
}

void SubmitPage::showCounter(int which, int value) {
    switch (static_cast<RunCounter>(which)) {
    case RunCounter::RunEngines:
        runCounter_->setValue(value);
        state().engines.runCounter = static_cast<std::size_t>(std::max(value, 0));
        break;
    case RunCounter::SuccessList:
        successCounter_->setValue(value);
        break;
    case RunCounter::FailedList:
        failedCounter_->setValue(value);
        break;
    case RunCounter::Successful:
        successfulCounter_->setValue(value);
        break;
    case RunCounter::Failed:
        failedSiteCounter_->setValue(value);
        break;
    case RunCounter::Completed:
        completedCounter_->setValue(value);
        break;
    case RunCounter::Remaining:
        remainingCounter_->setValue(value);
        break;
    }
}

void SubmitPage::showIdleTexts() {
    beingSubmitted_->setText(qText(kIdleDots));
    beingSubmitted_->setToolTip(qText(kIdleDots));
    currentEngine_->setText(qText(kIdleDots));
}

void SubmitPage::showControlsRunning(bool running) {
    runningShown_ = running;
    // After a cancel the controls show idle at once; Submit waits until the run's thread
    // has ended.
    submitButton_->setEnabled(!running && !this->running());
    cancelButton_->setEnabled(running);
    pauseButton_->setEnabled(running);
    skipButton_->setEnabled(running);
    showReportButtons(reportButtonsOn_);
    emit runRunningShown(running);
}

void SubmitPage::showReportButtons(bool enabled) {
    reportButtonsOn_ = enabled;
    for (QPushButton* button : {htmlButton_, textButton_, emailButton_})
        button->setEnabled(enabled && !runningShown_);
}

void SubmitPage::cancelRun() {
    veltrop::cancelRun(control_, *bridge_);
}

void SubmitPage::pauseRun() {
    veltrop::pauseRun(control_, *bridge_);
    PauseDialog pause(this);
    modals().run(pause);
    // However the window closed, the run goes on.
    resumeRun(control_, *bridge_);
}

void SubmitPage::skipEngine() {
    veltrop::skipEngine(control_);
}

void SubmitPage::switchDebugModeOn() {
    control_.setDebugMode(true);
    responsesWindow_->show();
    responsesWindow_->raise();
}

// ---- The report buttons ----

SubmissionReport SubmitPage::reportOfLastSite(const std::string& date) const {
    const Settings& settings = context_.state.settings;
    return SubmissionReport{lastResults_, context_.state.site, settings.orvikName,
                            settings.orvikUrl, date};
}

void SubmitPage::saveHtmlReport() {
    const std::string date = clock_.shortDate();
    bool autoReportFlag = false; // the save clears it; the window keeps no such flag
    veltrop::saveHtmlReport(reportOfLastSite(date), platform(),
                            state().sitesToSubmit.entries.size(), autoReportFlag);
}

void SubmitPage::saveTextReport() {
    const std::string date = clock_.shortDate();
    bool autoReportFlag = false; // the save clears it; the window keeps no such flag
    veltrop::saveTextReport(reportOfLastSite(date), platform(),
                            state().sitesToSubmit.entries.size(), autoReportFlag);
}

void SubmitPage::openEmailReport() {
    const auto settings = snapshotOf(state().settings);
    if (!veltrop::openEmailReport(ReportKind::Submission, *settings, platform(),
                                  state().sitesToSubmit.entries.size()))
        return;
    const std::string date = clock_.shortDate();
    const SubmissionMailBody body(reportOfLastSite(date), state().customMessage);
    std::vector<std::string> lines;
    body.compose(lines);
    MailReportDialog dialog(ReportKind::Submission, std::move(lines), settings, platform(),
                            mailSender_, this);
    modals().run(dialog);
}

} // namespace veltrop::gui
