/*
 * Joins relative paths to the application root and normalizes the result, so every spelling of a
 * layout path names one file. The root made from a directory ends in "/".
 */
#include "core/base/app_dir.h"

#include <cerrno>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace veltrop {

std::string normalizePath(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    for (char c : path) {
        if (c == '\\')
            c = '/';
        if (c == '/' && !out.empty() && out.back() == '/')
            continue;
        out += c;
    }
    return out;
}

AppDir::AppDir(std::string_view dir) : root_(std::string(dir) + "/") {}

AppDir AppDir::current() {
    std::vector<char> buf(4096);
    // getcwd fails with ERANGE while the buffer is too small, so the buffer doubles until the path
    // fits.
    while (::getcwd(buf.data(), buf.size()) == nullptr) {
        if (errno != ERANGE)
            throw std::runtime_error("Cannot determine the current directory");
        buf.resize(buf.size() * 2);
    }
    return AppDir(buf.data());
}

// For example, root "/a/" and "\sites\last.vlx" join to "/a/\sites\last.vlx", which comes out as
// "/a/sites/last.vlx".
std::string AppDir::path(std::string_view relative) const {
    std::string joined = root_;
    joined += relative;
    return normalizePath(joined);
}

} // namespace veltrop
