// What the program's libcurl clients (HTTP in core/submit/http_client.h, SMTP in
// core/reports/smtp_mail.h) share: the library's global set-up, done once, and owners of
// its handles and lists that free them however a transfer ends.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>
#include <string_view>

namespace veltrop {

// The library's global set-up, before the first handle; later calls do nothing. Safe to
// call from any thread.
void initCurlOnce();

struct CurlEasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
// An easy handle, cleaned up with its owner.
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;

// A libcurl string list (header lines, recipients), freed with its holder.
class CurlList {
public:
    // Appends a copy of text; false when there was no memory for it, the list then
    // staying as it was.
    bool append(const std::string& text);
    curl_slist* get() const { return list_.get(); }

private:
    struct Deleter {
        void operator()(curl_slist* list) const { curl_slist_free_all(list); }
    };
    std::unique_ptr<curl_slist, Deleter> list_;
};

// A protocol line without its line end (any CR and LF at its end).
std::string trimLineEnd(std::string_view line);

} // namespace veltrop
