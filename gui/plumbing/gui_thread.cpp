#include "gui/plumbing/gui_thread.h"

#include <QMetaObject>
#include <QThread>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace veltrop::gui::detail {

void runOnThreadOfAndWait(QObject& context, const std::function<void()>& step) {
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
    release.reset();
    std::unique_lock lock(handshake->mutex);
    handshake->ended.wait(lock, [&handshake] { return handshake->done; });
}

} // namespace veltrop::gui::detail
