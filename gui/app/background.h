// Work that reads or writes the store files (which grow large with many saved sites) or
// talks to the network does not run on the GUI thread: runInBackground runs it on a worker
// thread while the GUI thread goes on painting, with the user's input to the program's open
// windows held back until it has finished. It returns the work's result and rethrows its exception.
#pragma once

#include <QEventLoop>
#include <QMetaObject>

#include <exception>
#include <functional>
#include <optional>
#include <thread>
#include <type_traits>

namespace veltrop::gui {

// Swallows mouse, keyboard and close events of the windows open when it was made, while it
// exists; a window opened meanwhile (a message box) takes input as usual.
class InputHold {
public:
    InputHold();
    ~InputHold();
    InputHold(const InputHold&) = delete;
    InputHold& operator=(const InputHold&) = delete;

private:
    class Filter;
    Filter* filter_;
};

// Runs step on the thread of context (the GUI thread for a widget) and returns once it has
// run: at once when called there, otherwise while the caller waits (and returns without it
// when context goes away first).
void runOnThreadOf(QObject& context, const std::function<void()>& step);

template <typename Work> auto runInBackground(Work work) -> std::invoke_result_t<Work> {
    using Result = std::invoke_result_t<Work>;
    InputHold hold;
    QEventLoop loop;
    std::exception_ptr error;
    std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>> result{};
    std::thread worker([&] {
        try {
            if constexpr (std::is_void_v<Result>)
                work();
            else
                result = work();
        } catch (...) {
            error = std::current_exception();
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<Result>)
        return std::move(*result);
}

} // namespace veltrop::gui
