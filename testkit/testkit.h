// The test kit: pieces that the tests, the benchmarks and the fuzzers share. Nothing here
// depends on a test framework.
#pragma once

#include "core/site/site_record.h"

#include <string>
#include <string_view>
#include <vector>

namespace veltrop::test {

// A fresh folder, removed with everything in it (read-only folders included) when the
// object goes. Made as prefix + six random characters inside base, or inside the system's
// temporary folder when base is empty. Throws std::runtime_error when it cannot be made.
class TempDir {
public:
    explicit TempDir(std::string_view prefix = "veltrop-test-", const std::string& base = {});
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // path() + "/" + relative
    std::string file(const std::string& relative) const;

private:
    std::string path_;
};

// How many keywords filledSite() fills.
enum class SiteKeywords {
    Two,   // "cat" and "mouse", what the tests' expected requests hold
    Every, // every keyword ("keyword 1", "keyword 2", ...): the most work a build can do
};

// A site record with every field filled, so building a request writes no default:
// http://www.site.example/, title "Tom & Jerry", a two-line description, category
// "Travel => Agents", the keywords, and contact data for Ann Lee of ACME.
SiteRecord filledSite(SiteKeywords keywords = SiteKeywords::Two);

// Lines joined with CR LF, each one ended by it. Written here on its own, not with the
// program's helper, so that a test comparing the program's files against it checks that
// helper too.
std::string crlf(const std::vector<std::string>& lines);

} // namespace veltrop::test
