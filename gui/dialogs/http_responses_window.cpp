#include "gui/dialogs/http_responses_window.h"

#include "core/base/files.h"
#include "core/submit/submission_run.h"
#include "gui/widgets/help_context.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace veltrop::gui {

HttpResponsesWindow::HttpResponsesWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setHelpContext(this, helpTopic::kHttpResponsesWindow);
    setObjectName(QStringLiteral("Tdebugfrm"));
    setWindowTitle(tr("HTTP Responses"));

    pageView_ = new QTextBrowser(this);
    pageView_->setObjectName(QStringLiteral("pageView"));
    // A response's links go nowhere: the page is only looked at.
    pageView_->setOpenLinks(false);

    debugList_ = new QPlainTextEdit(this);
    debugList_->setObjectName(QStringLiteral("debuglist"));
    debugList_->setReadOnly(true);
    debugList_->setFixedHeight(40);
    auto* close = new QPushButton(tr("Close"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    connect(close, &QPushButton::clicked, this, &QWidget::hide);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(debugList_, 1);
    bottom->addWidget(close, 0, Qt::AlignBottom);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pageView_, 1);
    layout->addLayout(bottom);
    resize(640, 480);
}

void HttpResponsesWindow::loadPage(const QString& fileUrl) {
    pageUrl_ = fileUrl;
    // The response is shown as the page it is, read from the saved file; it is never run.
    // The run writes at most kDebugCaptureBytes of a response, in pieces that each gain a
    // CR LF (two bytes for a piece of one byte at worst); a larger file is not its page.
    const std::string path = QUrl(fileUrl).toLocalFile().toStdString();
    std::string page;
    try {
        page = readFile(path, 3 * kDebugCaptureBytes);
    } catch (const IoError& e) {
        pageView_->setPlainText(
            tr("The page %1 cannot be read: %2").arg(fileUrl, QString::fromStdString(e.what())));
        return;
    }
    pageView_->setHtml(QString::fromUtf8(page.data(), static_cast<qsizetype>(page.size())));
}

} // namespace veltrop::gui
