// Work that reads or writes the store files (which grow large with many saved sites) or
// talks to the network does not run on the GUI thread: runInBackground runs it through an
// OperationThread while the GUI thread goes on painting, with the user's input to the
// program's open windows held back until it has finished. It returns the work's result and
// rethrows its exception.
#pragma once

#include "gui/plumbing/operation_thread.h"

#include <exception>
#include <optional>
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

template <typename Work> auto runInBackground(Work work) -> std::invoke_result_t<Work> {
    using Result = std::invoke_result_t<Work>;
    InputHold hold;
    OperationThread operation;
    std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>> result{};
    operation.start([&] {
        if constexpr (std::is_void_v<Result>)
            work();
        else
            result = work();
    });
    operation.waitForEnd();
    if (operation.error())
        std::rethrow_exception(operation.error());
    if constexpr (!std::is_void_v<Result>)
        return std::move(*result);
}

} // namespace veltrop::gui
