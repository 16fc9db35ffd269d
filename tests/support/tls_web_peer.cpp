/*
 * Runs the Python HTTPS peer with the temporary folder dir_ and a certificate and key, and steers
 * it through files in that folder. site/ holds the served files, and the gzip and redirects files
 * list paths one per line. The requests file, written by the peer, is read back whole on each call
 * to requests.
 */
#include "tests/support/tls_web_peer.h"

#include <sstream>
#include <stdexcept>

namespace veltrop::test {

namespace {

// Rewrites the whole file with the new line added at its end, and creates the file on first use.
void appendLine(const std::string& path, const std::string& line) {
    writeBytes(path, (exists(path) ? readBytes(path) : std::string()) + line + "\n");
}

} // namespace

TlsWebPeer::TlsWebPeer(const ServerCertificate& certificate) {
    process_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/usr/bin/python3", sourceDir() + "/tests/peers/tls_web_peer.py",
                                 dir_.path(), certificate.certificate, certificate.key});
    const std::string& port = process_->firstLine();
    // The first line must be the port in digits alone. Anything else, such as an error message or
    // an empty line, stops the constructor.
    if (port.empty() || port.find_first_not_of("0123456789") != std::string::npos)
        throw std::runtime_error("the TLS web peer did not start: '" + port + "'");
    base_ = "https://127.0.0.1:" + port;
}

TlsWebPeer::~TlsWebPeer() = default;

std::string TlsWebPeer::url(const std::string& path) const {
    return base_ + path;
}

void TlsWebPeer::putFile(const std::string& path, const std::string& bytes, Encoding encoding) {
    writeBytes(dir_.file("site/" + path), bytes);
    // Only gzip paths are listed, each with a leading slash, as the request path appears.
    if (encoding == Encoding::Gzip)
        appendLine(dir_.file("gzip"), "/" + path);
}

void TlsWebPeer::redirect(const std::string& path, const std::string& location, int status) {
    // redirect("old", "/new", 302) adds the line "/old 302 /new".
    appendLine(dir_.file("redirects"), "/" + path + " " + std::to_string(status) + " " + location);
}

std::vector<std::string> TlsWebPeer::requests() const {
    std::vector<std::string> out;
    if (!exists(dir_.file("requests")))
        return out;
    std::istringstream in(readBytes(dir_.file("requests")));
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

} // namespace veltrop::test
