// Debug mode's "HTTP Responses" window: modeless; the beginning of the last response of a
// submission request, as plain text, shown above a bottom panel with the small text of the response
// being received and "Close", which hides the window.
#pragma once

#include <QWidget>

class QPlainTextEdit;
class QTextBrowser;

namespace veltrop::gui {

class HttpResponsesWindow : public QWidget {
    Q_OBJECT
public:
    explicit HttpResponsesWindow(QWidget* parent = nullptr);

    // Shows the local page of a file URL ("file:///…/temp.htm"): its beginning, as plain
    // text (debugPagePreview).
    void loadPage(const QString& fileUrl);
    // Shows preview as the page of fileUrl (read on the run's thread).
    void showPage(const QString& fileUrl, const QString& preview);
    QTextBrowser* pageView() const { return pageView_; }
    // The URL of the page shown last; empty before the first.
    const QString& pageUrl() const { return pageUrl_; }

private:
    QTextBrowser* pageView_;
    QPlainTextEdit* debugList_;
    QString pageUrl_;
};

} // namespace veltrop::gui
