// The "Ranking" page: the position of a site in eight engines' result lists. The page
// holds the ranking state (the fields, each engine's tick, caption, LED and counter, the
// transcript); a run works on a copy of it on its own thread and its changes come back
// through the run's bridge. The reports read the page as it stands.
#pragma once

#include "core/base/platform.h"
#include "core/rank/rank_run.h"
#include "core/rank/ranking_page_state.h"
#include "gui/pages/tab_page.h"

#include <array>
#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace veltrop {
class MailSender;
}

namespace veltrop::gui {

class LedCounter;
class StatusLamp;
class OperationThread;
class RankBridge;

class RankingPage : public TabPage {
    Q_OBJECT
public:
    explicit RankingPage(PageContext& context, QWidget* parent = nullptr);
    ~RankingPage() override;

    QString caption() const override { return tr("Ranking"); }

    // The ranking state as the page shows it.
    const veltrop::RankingPageState& ranking() const { return ranking_; }
    bool runInProgress() const;
    // Cancels a run in progress and returns once it has ended (the window is closing).
    void endRun();
    // What a run shows goes through here to the page's controls; called on the GUI thread
    // it shows at once (the screenshot tool puts the page into a run's states this way).
    RankObserver& runDisplay();
    // The mail component "EMAIL Report" sends through (the tests give a local one).
    void setMailSender(std::shared_ptr<MailSender> sender);

signals:
    // A run has ended (the page shows its last state).
    void runEnded();

private slots:
    void rankSite();
    void showSearchInformation();
    void revealDebugFields();
    void saveTextReport();
    void saveHtmlReport();
    void emailReport();

private:
    struct EnginePanel {
        QCheckBox* box = nullptr;
        StatusLamp* led = nullptr;
        LedCounter* counter = nullptr;
    };

    void buildEnginePanels();
    void connectBridge();
    void refillSiteChoices();

    veltrop::RankingPageState ranking_;
    SystemClock clock_;
    std::unique_ptr<RankingClient> client_; // made at the first run, with start-up's proxy
    std::shared_ptr<MailSender> mailSender_;
    RankBridge* bridge_ = nullptr;
    OperationThread* runThread_ = nullptr;

    QComboBox* siteBox_ = nullptr;
    QLineEdit* phraseEdit_ = nullptr;
    QComboBox* depthBox_ = nullptr;
    std::array<EnginePanel, kRankEngineCount> panels_{};
    QPlainTextEdit* transcriptMemo_ = nullptr;
    QLineEdit* requestUrlEdit_ = nullptr;
    QPushButton* rankButton_ = nullptr;
};

} // namespace veltrop::gui
