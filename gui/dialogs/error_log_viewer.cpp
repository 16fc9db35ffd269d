/*
 * Shows, in a top-level window, log lines passed in at construction. The window deletes itself
 * when closed and offers clearing the log file. The lines are copied into the list once, so later
 * changes to the log don't appear. Clear Error Log calls clearErrorLog with the stored log and
 * platform, and empties the list only when that returns true.
 */
#include "gui/dialogs/error_log_viewer.h"

#include "gui/widgets/help_context.h"
#include "gui/widgets/window_placement.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace veltrop::gui {

ErrorLogViewer::ErrorLogViewer(const std::vector<std::string>& lines, ErrorLog log,
                               Platform& platform, QWidget* parent)
    : QWidget(parent, Qt::Window), log_(std::move(log)), platform_(platform) {
    setHelpContext(this, helpTopic::kErrorLogWindow);
    setObjectName(QStringLiteral("Tlogview"));
    setWindowTitle(tr("Veltrop Error Log"));
    // Closing frees the window, so no caller may use its pointer after it closes.
    setAttribute(Qt::WA_DeleteOnClose);

    lineList_ = new QListWidget(this);
    lineList_->setObjectName(QStringLiteral("lTrace"));
    lineList_->setToolTip(tr("Click the View Error Log Button to see the error log."));
    // Uniform item sizes let the list skip measuring each row, which keeps long logs quick to
    // show.
    lineList_->setUniformItemSizes(true);
    QStringList items;
    items.reserve(static_cast<qsizetype>(lines.size()));
    for (const std::string& line : lines)
        items << QString::fromStdString(line);
    lineList_->addItems(items);

    auto* clearButton = new QPushButton(tr("Clear Error Log"), this);
    clearButton->setObjectName(QStringLiteral("clearErrorLogButton"));
    auto* closeButton = new QPushButton(tr("Close"), this);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    connect(clearButton, &QPushButton::clicked, this, &ErrorLogViewer::clearErrorLogFile);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(clearButton);
    buttons->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lineList_);
    layout->addLayout(buttons);
    resize(560, 360);
    centreOnScreen(*this);
}

// Also public, so that callers which clear the log elsewhere can empty the list.
void ErrorLogViewer::clearList() {
    lineList_->clear();
}

void ErrorLogViewer::clearErrorLogFile() {
    if (clearErrorLog(log_, platform_))
        clearList();
}

} // namespace veltrop::gui
