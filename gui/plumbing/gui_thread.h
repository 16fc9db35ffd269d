// Calls from a worker thread that must be carried out on the GUI thread while the worker
// waits: a message the user must answer, a file dialog, a sound that plays to its end.
#pragma once

#include <QObject>

#include <functional>
#include <optional>
#include <type_traits>

namespace veltrop::gui {

namespace detail {
// Runs step on the thread of context and returns once it has run, or once it has been
// dropped unrun because context went away first.
void runOnThreadOfAndWait(QObject& context, const std::function<void()>& step);
} // namespace detail

// Runs function on the thread of context (the GUI thread for a widget or a bridge) and
// returns its result once it has run: at once when called on that thread, otherwise while
// the caller waits. When context goes away before the call has run, the call is dropped and
// a value-initialised result comes back.
template <typename Function>
auto callOnGuiThread(QObject& context, Function function) -> std::invoke_result_t<Function> {
    using Result = std::invoke_result_t<Function>;
    if constexpr (std::is_void_v<Result>) {
        detail::runOnThreadOfAndWait(context, function);
    } else {
        std::optional<Result> result;
        detail::runOnThreadOfAndWait(context, [&] { result.emplace(function()); });
        return result ? std::move(*result) : Result{};
    }
}

} // namespace veltrop::gui
