// The program's QApplication: the last resort for an error that nothing else caught. An
// exception that leaves an event handler or a slot (a file that cannot be read while an
// action runs, say) is shown as a message, with the text the command line would print for
// it, and the window goes on: the event is counted as handled, the user's data stay in
// memory and shutdown still writes them.
#pragma once

#include <QApplication>

namespace veltrop {
class Platform;
}

namespace veltrop::gui {

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);

    // Where the messages go; until it is set, to standard error.
    void setMessagePlatform(Platform* platform) { platform_ = platform; }

    bool notify(QObject* receiver, QEvent* event) override;

private:
    void report(const char* what);

    Platform* platform_ = nullptr;
};

} // namespace veltrop::gui
