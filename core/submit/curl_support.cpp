/*
 * Runs libcurl's global set-up a single time across threads, grows an owned string list without
 * losing it when memory runs out, and strips line ends from protocol lines.
 */
#include "core/submit/curl_support.h"

#include <mutex>

namespace veltrop {

void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool CurlList::append(const std::string& text) {
    curl_slist* longer = curl_slist_append(list_.get(), text.c_str());
    if (longer == nullptr)
        return false;
    (void)list_.release(); // the longer list starts with the same nodes
    list_.reset(longer);
    return true;
}

std::string trimLineEnd(std::string_view line) {
    // Strips every trailing CR or LF, so "250 OK\r\n" becomes "250 OK".
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    return std::string(line);
}

} // namespace veltrop
