/*
 * Formats the current local time for SystemClock with strftime, and runs the
 * save-through-a-chosen-file flow, where an exception thrown by the writer becomes a message and
 * an empty result.
 */
#include "core/base/platform.h"

#include <ctime>
#include <exception>

namespace veltrop {

namespace {
std::string formatNow(const char* format) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[128];
    // strftime returns 0 when the text would not fit the 128 bytes, so such a format gives an
    // empty string.
    const std::size_t n = std::strftime(buf, sizeof buf, format, &local);
    return std::string(buf, n);
}
} // namespace

std::string SystemClock::shortDate() const {
    return formatNow("%x");
}

std::string SystemClock::longTime() const {
    return formatNow("%X");
}

std::optional<std::string> saveToChosenFile(Platform& platform, const SaveFileChoice& choice,
                                            const std::function<void(const std::string&)>& write) {
    auto path = platform.chooseSaveFile(choice);
    if (!path)
        return std::nullopt;
    try {
        write(*path);
    } catch (const std::exception& e) {
        platform.showMessage(e.what());
        return std::nullopt;
    }
    return path;
}

} // namespace veltrop
