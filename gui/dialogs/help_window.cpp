/*
 * Wraps a text browser in a top-level window. The browser follows links inside the help and hands
 * outside links to the system, and Back is enabled only while there is history to go back to.
 * showTopic loads a URL and, when the URL has a fragment, scrolls to that anchor.
 */
#include "gui/dialogs/help_window.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace veltrop::gui {

HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("helpWindow"));
    setWindowTitle(tr("Veltrop Help"));

    browser_ = new QTextBrowser(this);
    browser_->setObjectName(QStringLiteral("helpBrowser"));
    browser_->setOpenExternalLinks(true);

    auto* back = new QPushButton(tr("Back"), this);
    back->setObjectName(QStringLiteral("backButton"));
    back->setEnabled(false);
    connect(back, &QPushButton::clicked, browser_, &QTextBrowser::backward);
    // Keeps Back's enabled state in step with the browser's history; it starts disabled because
    // the history is empty.
    connect(browser_, &QTextBrowser::backwardAvailable, back, &QWidget::setEnabled);
    auto* close = new QPushButton(tr("Close"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    connect(close, &QPushButton::clicked, this, &QWidget::close);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(back);
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(browser_, 1);
    layout->addLayout(buttons);
    resize(640, 560);
}

void HelpWindow::showTopic(const QUrl& url) {
    browser_->setSource(url);
    // The same file again: setSource leaves the view where it was, so the topic is sought.
    if (!url.fragment().isEmpty())
        browser_->scrollToAnchor(url.fragment());
}

} // namespace veltrop::gui
