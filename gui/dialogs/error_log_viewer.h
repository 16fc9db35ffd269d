// The error log viewer "Veltrop Error Log": modeless, the log's lines as they were when it
// opened (it is not refreshed as the log grows), "Clear Error Log" and "Close".
#pragma once

#include "core/submit/error_log.h"

#include <QWidget>

#include <string>
#include <vector>

class QListWidget;

namespace veltrop::gui {

class ErrorLogViewer : public QWidget {
    Q_OBJECT
public:
    ErrorLogViewer(const std::vector<std::string>& lines, ErrorLog log, Platform& platform,
                   QWidget* parent = nullptr);

    // Empties the list (after the log was cleared).
    void clearList();
    QListWidget* lineList() const { return lineList_; }

private slots:
    void clearErrorLogFile();

private:
    ErrorLog log_;
    Platform& platform_;
    QListWidget* lineList_;
};

} // namespace veltrop::gui
