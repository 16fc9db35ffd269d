// An e-mail report's send, bridged to the "Veltrop E-Mail Report" window (bridge.h). The
// information sound after the send does not hold it: it is played on the GUI thread while
// the send goes on.
#pragma once

#include "core/reports/email_report.h"
#include "gui/plumbing/bridge.h"

namespace veltrop::gui {

class MailBridge : public Bridge, public MailReportObserver {
    Q_OBJECT
public:
    explicit MailBridge(Platform& user, QObject* parent = nullptr);

    void showMessage(const std::string& text) override;
    void mailProgress(const std::string& status, int progress) override;
    void mailSentSound() override;

signals:
    void progressShown(const QString& status, int progress);
};

} // namespace veltrop::gui
