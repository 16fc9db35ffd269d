#include "gui/dialogs/http_responses_window.h"

#include <QFile>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace veltrop::gui {

HttpResponsesWindow::HttpResponsesWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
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
    QFile file(QUrl(fileUrl).toLocalFile());
    if (!file.open(QIODevice::ReadOnly)) {
        pageView_->setPlainText(tr("The page %1 cannot be read.").arg(fileUrl));
        return;
    }
    pageView_->setHtml(QString::fromUtf8(file.readAll()));
}

} // namespace veltrop::gui
