// Any bytes as everything a mail server says on 127.0.0.1: sending never crashes and ends
// either with the mail sent or with a failure whose text is not empty, the events keeping
// their order (nothing after ConnectionClosed, a failure never reported as sent).
#include "core/reports/smtp_mail.h"

#include "fuzz/loopback_server.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

struct Events : veltrop::MailObserver {
    std::vector<veltrop::MailEvent> seen;
    void mailEvent(veltrop::MailEvent event, int percent) override {
        if (percent < 0 || percent > 100)
            std::abort();
        if (!seen.empty() && seen.back() == veltrop::MailEvent::ConnectionClosed)
            std::abort();
        seen.push_back(event);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace veltrop;
    static fuzz::LoopbackServer& server = fuzz::LoopbackServer::instance();
    server.answerNext(std::string(reinterpret_cast<const char*>(data), size));

    SmtpMailSender sender;
    sender.connectTimeout = std::chrono::milliseconds(2000);
    sender.replyTimeout = std::chrono::milliseconds(1000);
    MailMessage m;
    m.server = "127.0.0.1:" + std::to_string(server.port());
    m.recipient = "owner@site.test";
    m.subject = "Report";
    m.fromAddress = "me@sender.test";
    m.fromName = "Veltrop";
    m.body = {"one line"};
    Events events;
    try {
        sender.send(m, events);
        if (events.seen.empty() || events.seen.back() != MailEvent::ConnectionClosed)
            std::abort();
    } catch (const MailError& e) {
        if (std::string(e.what()).empty())
            std::abort();
        for (const auto event : events.seen)
            if (event == MailEvent::ConnectionClosed)
                std::abort();
    }
    server.waitUntilServed();
    return 0;
}
