/*
 * Starts a Python HTTP or HTTPS peer as a child process and works with it through files in a
 * private directory. The setters write control files there: answers, delay, hold, strict and files
 * under site/. requests and requestCount read back the requests stored there as req/1.*, req/2.*
 * and so on.
 */
#include "tests/support/indexnow_peer.h"

#include <stdexcept>

namespace veltrop::test {

IndexNowPeer::IndexNowPeer(bool https) {
    std::vector<std::string> argv{"/usr/bin/python3", sourceDir() + "/tests/peers/indexnow_peer.py",
                                  dir_.path()};
    if (https) {
        argv.push_back(certificate());
        argv.push_back(sourceDir() + "/tests/peers/tls_key.pem");
    }
    process_ = std::make_unique<ChildProcess>(argv);
    // The first line the peer prints must be its port, all digits. Anything else, including empty
    // output, throws with that line in the message.
    const std::string& port = process_->firstLine();
    if (port.empty() || port.find_first_not_of("0123456789") != std::string::npos)
        throw std::runtime_error("the IndexNow peer did not start: '" + port + "'");
    base_ = std::string(https ? "https" : "http") + "://127.0.0.1:" + port;
}

IndexNowPeer::~IndexNowPeer() = default;

std::string IndexNowPeer::url(const std::string& path) const {
    return base_ + path;
}

std::string IndexNowPeer::certificate() {
    return sourceDir() + "/tests/peers/tls_cert.pem";
}

void IndexNowPeer::setAnswers(const std::vector<std::string>& answers) {
    std::string text;
    // Each answer ends with a newline, so {"200", "429"} is written as "200\n429\n". An empty list
    // writes an empty file.
    for (const auto& a : answers)
        text += a + "\n";
    writeBytes(dir_.file("answers"), text);
}

void IndexNowPeer::setDelay(double seconds) {
    // std::to_string prints six decimals, so 0.5 is written as "0.500000".
    writeBytes(dir_.file("delay"), std::to_string(seconds));
}

void IndexNowPeer::holdAnswersUntil(int requests) {
    writeBytes(dir_.file("hold"), std::to_string(requests));
}

void IndexNowPeer::setStrict() {
    writeBytes(dir_.file("strict"), "");
}

void IndexNowPeer::putFile(const std::string& path, const std::string& bytes) {
    writeBytes(dir_.file("site/" + path), bytes);
}

std::vector<IndexNowPeer::Request> IndexNowPeer::requests() const {
    std::vector<Request> out;
    // Requests are numbered from 1. The scan stops at the first number whose .method file is
    // missing, so a gap hides every later request.
    for (int n = 1;; ++n) {
        const std::string base = dir_.file("req/" + std::to_string(n));
        if (!exists(base + ".method"))
            break;
        out.push_back({readBytes(base + ".method"), readBytes(base + ".target"),
                       readBytes(base + ".type"), readBytes(base + ".body"),
                       readBytes(base + ".verdict")});
    }
    return out;
}

std::size_t IndexNowPeer::requestCount() const {
    std::size_t n = 0;
    // Counts by the same rule as requests(), testing only for the .method files without reading
    // any contents.
    while (exists(dir_.file("req/" + std::to_string(n + 1) + ".method")))
        ++n;
    return n;
}

} // namespace veltrop::test
