// The one shape of every bridge between a long operation on its worker thread and the
// window: a QObject on the GUI thread that is the operation's observer. What the operation
// shows becomes a signal, which reaches the window's receivers on the GUI thread; a message
// the user must answer is shown through the user's Platform on the GUI thread while the
// operation waits for it to be closed.
//
// The bridges: SubmissionBridge (the submission run), RankBridge (the ranking run),
// UpdateBridge (the data update), MailBridge (an e-mail report's send), SignupBridge
// (the sign-up request) and TrackerBridge (the rank tracker's check).
#pragma once

#include <QObject>
#include <QString>

#include <string>

namespace veltrop {
class Platform;
}

namespace veltrop::gui {

class Bridge : public QObject {
    Q_OBJECT
public:
    // user shows the operation's messages (and plays its sounds) on the GUI thread.
    explicit Bridge(Platform& user, QObject* parent = nullptr);

protected:
    Platform& user() const { return user_; }
    // Shows text through the user's Platform on the GUI thread and returns once it has been
    // closed.
    void showMessageAndWait(const std::string& text);
    // UTF-8 bytes as the text a signal carries.
    static QString qText(const std::string& text);

private:
    Platform& user_;
};

} // namespace veltrop::gui
