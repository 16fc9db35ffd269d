/*
 * Runs a ranking check of a site for a phrase across the rank engines and shows its progress. The
 * widgets write straight into ranking_, which the reports, the e-mail body and each run read. A
 * run works on a copy of ranking_ on an OperationThread and reports through a RankBridge; each
 * bridge signal updates both ranking_ and the matching widget, and the run's outcome is recorded
 * in the ranking history database. Only one run goes at a time, and destroying the page cancels a
 * run and waits for it, because the run uses this page's bridge and client.
 */
#include "gui/pages/ranking_page.h"

#include "core/app/app_state.h"
#include "core/base/app_database.h"
#include "core/rank/rank_email.h"
#include "core/rank/rank_history.h"
#include "core/rank/rank_reports.h"
#include "core/reports/smtp_mail.h"
#include "gui/dialogs/mail_report_dialog.h"
#include "gui/dialogs/ranking_info_dialog.h"
#include "gui/plumbing/modal_runner.h"
#include "gui/plumbing/operation_thread.h"
#include "gui/plumbing/rank_bridge.h"
#include "gui/plumbing/settings_snapshot.h"
#include "gui/widgets/help_context.h"
#include "gui/widgets/led_counter.h"
#include "gui/widgets/status_lamp.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <ctime>
#include <stdexcept>

namespace veltrop::gui {

namespace {

// The explicit size means the view needs no terminating null, and the bytes are read as UTF-8.
QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The object names of each engine's check box, LED and counter, in run order.
constexpr std::array<const char*, kRankEngineCount> kPanelPrefixes = {"is", "yh", "av", "aol",
                                                                      "ly", "ex", "hb", "wc"};

// The site field: its list is filled from the saved URL list each time it opens.
class SiteComboBox : public QComboBox {
public:
    SiteComboBox(std::function<void()> beforePopup, QWidget* parent)
        : QComboBox(parent), beforePopup_(std::move(beforePopup)) {}
    // Refills the choices before the list opens, so it shows the saved URL list as it is now.
    void showPopup() override {
        beforePopup_();
        QComboBox::showPopup();
    }

private:
    std::function<void()> beforePopup_;
};

// A double click on the transcript selects all of it and copies it to the clipboard.
class CopyOnDoubleClick : public QObject {
public:
    // Parented to the memo, so it is deleted along with it.
    explicit CopyOnDoubleClick(QPlainTextEdit* memo) : QObject(memo), memo_(memo) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonDblClick) {
            memo_->selectAll();
            memo_->copy();
            // Consuming the event stops the memo's own double-click word selection, so the whole
            // transcript stays selected.
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPlainTextEdit* memo_;
};

QPushButton* addButton(QWidget* parent, const QString& text, const char* name,
                       const QRect& geometry) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(geometry);
    button->setAutoDefault(false);
    return button;
}

QLabel* addLabel(QWidget* parent, const QString& text, const QRect& geometry) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(geometry);
    return label;
}

} // namespace

RankingPage::RankingPage(PageContext& context, QWidget* parent)
    : TabPage(context, parent), mailSender_(std::make_shared<SmtpMailSender>()) {
    setHelpContext(this, helpTopic::kRankingPage);
    setObjectName(QStringLiteral("rankingPage"));

    addLabel(this, tr("Web Site to Rank (Do not enter the http://):"), {8, 4, 370, 16});
    // The popup callback refills the choices from the saved URL list, keeping any text already
    // typed.
    siteBox_ = new SiteComboBox([this] { refillSiteChoices(); }, this);
    siteBox_->setObjectName(QStringLiteral("sitetorankedit"));
    siteBox_->setEditable(true);
    siteBox_->setInsertPolicy(QComboBox::NoInsert);
    siteBox_->setGeometry(8, 21, 370, 23);

    addLabel(this, tr("Enter phrases and/or keywords (As you would in a search Engine):"),
             {8, 48, 580, 16});
    phraseEdit_ = new QLineEdit(this);
    phraseEdit_->setObjectName(QStringLiteral("keyphraseedit"));
    phraseEdit_->setGeometry(8, 65, 580, 23);

    addLabel(this, tr("Search Depth:"), {388, 96, 90, 23});
    depthBox_ = new QComboBox(this);
    depthBox_->setObjectName(QStringLiteral("depthedit"));
    depthBox_->setEditable(true);
    depthBox_->setInsertPolicy(QComboBox::NoInsert);
    // Ten choices, 50 through 500 in steps of 50; any other depth can still be typed.
    for (int depth = 50; depth <= 500; depth += 50)
        depthBox_->addItem(QString::number(depth));
    // Shows ranking_'s depth; the connection that writes edits into ranking_ is made below, so
    // this first setting writes nothing back.
    depthBox_->setEditText(qs(ranking_.depth));
    depthBox_->setGeometry(476, 96, 62, 23);
    addLabel(this, tr("Results"), {542, 96, 50, 23});
    auto* exampleHeading = addLabel(this, tr("Search Depth Example:"), {388, 126, 200, 16});
    QFont bold = exampleHeading->font();
    bold.setBold(true);
    exampleHeading->setFont(bold);
    auto* example = addLabel(this,
                             tr("A depth value of 50 will cause Veltrop to look for your site in "
                                "the first 50 results of each engine."),
                             {388, 143, 200, 64});
    example->setWordWrap(true);
    example->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    buildEnginePanels();

    transcriptMemo_ = new QPlainTextEdit(this);
    transcriptMemo_->setObjectName(QStringLiteral("rankmemo"));
    transcriptMemo_->setLineWrapMode(QPlainTextEdit::NoWrap);
    transcriptMemo_->setReadOnly(true);
    transcriptMemo_->setGeometry(388, 210, 200, 74);
    // Installed on the viewport because that is where a QPlainTextEdit receives its mouse events.
    transcriptMemo_->viewport()->installEventFilter(new CopyOnDoubleClick(transcriptMemo_));
    transcriptMemo_->hide();
    requestUrlEdit_ = new QLineEdit(this);
    requestUrlEdit_->setObjectName(QStringLiteral("Edit1"));
    requestUrlEdit_->setGeometry(388, 290, 200, 23);
    requestUrlEdit_->hide();

    rankButton_ = addButton(this, tr("Rank Site"), "rankbtn", {8, 324, 112, 30});
    QPushButton* info =
        addButton(this, tr("Search Information"), "TransparentButton5", {126, 324, 136, 30});
    QPushButton* text = addButton(this, tr("TEXT Report"), "ranktextbtn", {268, 324, 104, 30});
    QPushButton* html = addButton(this, tr("HTML Report"), "rankhtmlbtn", {378, 324, 104, 30});
    QPushButton* mail = addButton(this, tr("EMAIL Report"), "rankemailbtn", {488, 324, 100, 30});
    // Not to be clicked (no size): its accelerator Alt+D reveals the transcript and the
    // request URL while this page is shown.
    QPushButton* debug = addButton(this, tr("&Debug"), "debugb", {0, 0, 0, 0});
    debug->setFocusPolicy(Qt::NoFocus);

    connect(siteBox_, &QComboBox::editTextChanged, this,
            [this](const QString& site) { ranking_.site = site.toStdString(); });
    connect(phraseEdit_, &QLineEdit::textChanged, this,
            [this](const QString& phrase) { ranking_.phrase = phrase.toStdString(); });
    connect(depthBox_, &QComboBox::editTextChanged, this,
            [this](const QString& depth) { ranking_.depth = depth.toStdString(); });
    connect(rankButton_, &QPushButton::clicked, this, &RankingPage::rankSite);
    connect(info, &QPushButton::clicked, this, &RankingPage::showSearchInformation);
    connect(text, &QPushButton::clicked, this, &RankingPage::saveTextReport);
    connect(html, &QPushButton::clicked, this, &RankingPage::saveHtmlReport);
    connect(mail, &QPushButton::clicked, this, &RankingPage::emailReport);
    connect(debug, &QPushButton::clicked, this, &RankingPage::revealDebugFields);

    // The bridge must exist before connectBridge, and the thread before any run or the finished
    // handler below.
    bridge_ = new RankBridge(platform(), this);
    runThread_ = new OperationThread(this);
    connectBridge();
    // A non-empty failure, such as an unwritten ranking history, is shown once the run has
    // finished; runEnded is emitted whether or not it failed.
    connect(runThread_, &OperationThread::finished, this, [this] {
        if (!runThread_->failure().isEmpty())
            platform().showMessage(runThread_->failure().toStdString());
        emit runEnded();
    });
}

// The run's lambda uses this page's bridge and client, so a running run is cancelled and awaited
// before they go away.
RankingPage::~RankingPage() {
    endRun();
}

void RankingPage::buildEnginePanels() {
    auto* group = new QGroupBox(tr("Engines"), this);
    group->setObjectName(QStringLiteral("engineGroup"));
    group->setGeometry(8, 94, 370, 222);
    // Panels are indexed by the engine's value; with y = 20 + i × 25, the eighth engine (i = 7)
    // sits at y = 195 inside the 222-pixel group.
    for (const auto& info : rankEngines()) {
        const auto i = static_cast<std::size_t>(info.engine);
        const QString prefix = QString::fromLatin1(kPanelPrefixes[i]);
        const int y = 20 + static_cast<int>(i) * 25;
        EnginePanel& panel = panels_[i];
        panel.counter = new LedCounter(group);
        panel.counter->setObjectName(prefix + QStringLiteral("digit"));
        panel.counter->setFixedSize(48, 24); // room for three whole digits
        panel.counter->move(6, y - 1);
        panel.led = new StatusLamp(group);
        panel.led->setObjectName(prefix + QStringLiteral("led"));
        panel.led->setColour(QColor(0xFF, 0x20, 0x20));
        panel.led->setBlinkPeriod(0); // lit steadily while its engine is checked
        panel.led->move(60, y + 3);
        // The caption comes from ranking_'s row and can later be changed by the bridge's
        // captionShown.
        panel.box = new QCheckBox(qs(ranking_.row(info.engine).caption), group);
        panel.box->setObjectName(prefix + QStringLiteral("cb"));
        panel.box->setGeometry(82, y, 282, 22);
        connect(panel.box, &QCheckBox::toggled, this, [this, engine = info.engine](bool ticked) {
            ranking_.row(engine).ticked = ticked;
        });
    }
}

void RankingPage::connectBridge() {
    // The bridge names an engine by its int index; this maps that index to its row in ranking_.
    const auto row = [this](int engine) -> RankEngineRow& {
        return ranking_.engines[static_cast<std::size_t>(engine)];
    };
    // Each handler below writes the value into ranking_ and its widget alike, so reports see what
    // the run last showed.
    connect(bridge_, &RankBridge::phraseShown, this, [this](const QString& phrase) {
        phraseEdit_->setText(phrase);
        ranking_.phrase = phrase.toStdString();
    });
    connect(bridge_, &RankBridge::captionShown, this,
            [this, row](int engine, const QString& caption) {
                row(engine).caption = caption.toStdString();
                panels_[static_cast<std::size_t>(engine)].box->setText(caption);
            });
    connect(bridge_, &RankBridge::ledShown, this, [this, row](int engine, bool lit) {
        row(engine).ledLit = lit;
        panels_[static_cast<std::size_t>(engine)].led->setLit(lit);
    });
    connect(bridge_, &RankBridge::counterShown, this, [this, row](int engine, int position) {
        row(engine).counter = position;
        panels_[static_cast<std::size_t>(engine)].counter->setValue(position);
    });
    connect(bridge_, &RankBridge::requestUrlShown, this, [this](const QString& url) {
        ranking_.lastUrl = url.toStdString();
        requestUrlEdit_->setText(url);
    });
    connect(bridge_, &RankBridge::transcriptShown, this, [this](const QString& transcript) {
        ranking_.transcript = transcript.toStdString();
        transcriptMemo_->setPlainText(transcript);
    });
}

RankObserver& RankingPage::runDisplay() {
    return *bridge_;
}

bool RankingPage::runInProgress() const {
    return runThread_->running();
}

void RankingPage::rankSite() {
    // One run at a time: a press during a run starts nothing.
    if (runThread_->running())
        return;
    // The client is created from the state on the first run and then reused by every later run.
    if (!client_)
        client_ = rankingClientFor(state());
    // The settings snapshot is taken here in the GUI thread, before the run starts.
    auto settings = snapshotOf(state().settings);
    // Every check is remembered in the ranking history, a run that ended early's too; the
    // phrase as typed, before the run writes it back with "+" for blanks.
    runThread_->start([this, page = ranking_, settings, dir = state().dir] {
        const std::string typedPhrase = page.phrase;
        // The check time is taken before the run, in seconds since the epoch.
        const auto checked = static_cast<std::int64_t>(std::time(nullptr));
        const RankRunOutcome outcome = veltrop::rankSite(page, *client_, settings, *bridge_);
        // Opening or writing the database can throw; the error is rethrown with a prefix so the
        // message says the ranking history was not written.
        try {
            Database db = openAppDatabase(dir);
            recordRankChecks(db, rankPageChecks(outcome.page, typedPhrase, checked));
        } catch (const std::exception& e) {
            throw std::runtime_error(std::string("The ranking history was not written: ") +
                                     e.what());
        }
    });
}

void RankingPage::endRun() {
    if (!runThread_ || !runThread_->running())
        return;
    // client_ is set whenever a run is going, because rankSite creates it before starting the
    // thread.
    client_->cancelRun();
    runThread_->waitForEnd();
}

void RankingPage::refillSiteChoices() {
    const auto choices = rankSiteChoices(state().dir);
    // When no list is returned, the current choices stay as they are.
    if (!choices)
        return;
    const QString text = siteBox_->currentText();
    siteBox_->clear();
    for (const std::string& site : *choices)
        siteBox_->addItem(qs(site));
    // clear() empties the edit text as well, so what was typed is put back.
    siteBox_->setEditText(text);
}

void RankingPage::showSearchInformation() {
    RankingInfoDialog dialog(this);
    modals().run(dialog);
}

void RankingPage::revealDebugFields() {
    transcriptMemo_->show();
    requestUrlEdit_->show();
}

// The reports read ranking_, which holds the values the last run showed.
void RankingPage::saveTextReport() {
    saveRankingTextReport(ranking_, state().settings, clock_, platform());
}

void RankingPage::saveHtmlReport() {
    saveRankingHtmlReport(ranking_, state().settings, clock_, platform());
}

void RankingPage::emailReport() {
    // One snapshot is shared by the settings check, the body and the dialog, so all three see the
    // same settings.
    const auto settings = snapshotOf(state().settings);
    if (!checkRankingMailSettings(*settings, platform()))
        return;
    // The body also carries the custom message from the Options page.
    const RankingMailBody body(ranking_, *settings, state().customMessage, clock_);
    std::vector<std::string> lines;
    body.compose(lines);
    MailReportDialog dialog(ReportKind::Ranking, std::move(lines), settings, platform(),
                            mailSender_, this);
    modals().run(dialog);
}

// Dialogs opened earlier keep the sender they were given.
void RankingPage::setMailSender(std::shared_ptr<MailSender> sender) {
    mailSender_ = std::move(sender);
}

} // namespace veltrop::gui
