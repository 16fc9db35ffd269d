// The help in a window of the program: where no web browser can be opened, F1 and Help show
// the help file here, at the topic asked for. Links to other places in the help follow in the
// window; links out of it go to the browser, when there is one.
#pragma once

#include <QWidget>

class QTextBrowser;
class QUrl;

namespace veltrop::gui {

class HelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget* parent = nullptr);

    // Shows the help file of url at its fragment's topic (at the start without one).
    void showTopic(const QUrl& url);
    QTextBrowser* browser() const { return browser_; }

private:
    QTextBrowser* browser_;
};

} // namespace veltrop::gui
