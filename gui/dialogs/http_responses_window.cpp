#include "gui/dialogs/http_responses_window.h"

#include "gui/plumbing/submission_bridge.h"
#include "gui/widgets/help_context.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBrowser>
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
    showPage(fileUrl, debugPagePreview(fileUrl));
}

void HttpResponsesWindow::showPage(const QString& fileUrl, const QString& preview) {
    pageUrl_ = fileUrl;
    // The response is shown as the text it is, never laid out or run as a page: an answer
    // of many megabytes laid out as HTML held the window for seconds.
    pageView_->setPlainText(preview);
}

} // namespace veltrop::gui
