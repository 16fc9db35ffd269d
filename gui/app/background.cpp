/*
 * Holds back user input while work runs elsewhere, and runs a step on another object's thread.
 * InputHold installs an application-wide Filter that swallows input and close events for the
 * windows that were top-level when it was made. runOnThreadOf queues the step to the context's
 * thread and blocks the caller on a shared handshake. The handshake is completed when the last
 * copy of a Release object is destroyed.
 */
#include "gui/app/background.h"

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QSet>
#include <QThread>
#include <QWidget>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace veltrop::gui {

class InputHold::Filter : public QObject {
public:
    // Windows opened while the hold lasts (a message box the work asks for) take input.
    Filter() {
        // The set is taken once, here, so a window opened later is not in it and its events pass.
        for (QWidget* window : QApplication::topLevelWidgets())
            heldWindows_.insert(window);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        // Matching widget->window() holds back the controls inside a held window as well as the
        // window itself; objects that are not widgets always pass.
        if (widget == nullptr || !heldWindows_.contains(widget->window()))
            return QObject::eventFilter(watched, event);
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
        case QEvent::Close:
            // Ignoring and returning true consumes the event; an ignored Close leaves the window
            // open.
            event->ignore();
            return true;
        default:
            return QObject::eventFilter(watched, event);
        }
    }

private:
    QSet<QWidget*> heldWindows_;
};

InputHold::InputHold() : filter_(new Filter) {
    QCoreApplication::instance()->installEventFilter(filter_);
}

InputHold::~InputHold() {
    QCoreApplication::instance()->removeEventFilter(filter_);
    // The filter is removed before it is deleted, so the application never calls into a destroyed
    // filter.
    delete filter_;
}

void runOnThreadOf(QObject& context, const std::function<void()>& step) {
    if (QThread::currentThread() == context.thread()) {
        step();
        return;
    }
    // The waiting thread is released when the queued call has run, or when it is dropped
    // unrun because its receiver has gone: either way its last copy of the release goes.
    struct Handshake {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
    };
    struct Release {
        std::shared_ptr<Handshake> handshake;
        Release() = default;
        Release(const Release&) = delete;
        Release& operator=(const Release&) = delete;
        ~Release() {
            {
                std::lock_guard lock(handshake->mutex);
                handshake->done = true;
            }
            handshake->ended.notify_one();
        }
    };
    auto handshake = std::make_shared<Handshake>();
    auto release = std::make_shared<Release>();
    release->handshake = handshake;
    QMetaObject::invokeMethod(
        &context, [&step, release] { step(); }, Qt::QueuedConnection);
    // Dropping the caller's copy leaves the queued lambda as the last owner. Without this reset,
    // the Release would outlive the lambda, done would never be set, and the wait below would
    // never end.
    release.reset();
    std::unique_lock lock(handshake->mutex);
    handshake->ended.wait(lock, [&handshake] { return handshake->done; });
}

} // namespace veltrop::gui
