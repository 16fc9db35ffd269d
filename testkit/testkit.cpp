/*
 * Shared test helpers. TempDir makes a uniquely named folder with mkdtemp and deletes it
 * recursively when destroyed. filledSite returns a SiteRecord with fixed values in every field.
 * crlf joins lines with CR LF endings.
 */
#include "testkit/testkit.h"

#include <filesystem>
#include <stdexcept>
#include <stdlib.h>

namespace fs = std::filesystem;

namespace veltrop::test {

TempDir::TempDir(std::string_view prefix, const std::string& base) {
    const fs::path folder = base.empty() ? fs::temp_directory_path() : fs::path(base);
    // mkdtemp needs a template ending in six X characters and replaces them in place.
    std::string tmpl = (folder / (std::string(prefix) + "XXXXXX")).string();
    if (::mkdtemp(tmpl.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary folder in " + folder.string());
    // path_ keeps the name that mkdtemp wrote into the template.
    path_ = tmpl;
}

TempDir::~TempDir() {
    // The error_code overloads keep the destructor from throwing; a failure ends the loop, and
    // remove_all is still tried.
    std::error_code ec;
    // Make read-only folders left by a test removable again.
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::end(it);
         it.increment(ec))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

std::string TempDir::file(const std::string& relative) const {
    // The parts are joined with a plain slash, so relative may name subfolders.
    return path_ + "/" + relative;
}

SiteRecord filledSite(SiteKeywords keywords) {
    SiteRecord s;
    s.scheme = "http://";
    s.pageAddress = "www.site.example/";
    // The full URL is recomputed once the scheme and page address are set.
    s.recomputeFullUrl();
    s.title = "Tom & Jerry";
    s.description = "Cartoons for all\nsince 1940";
    s.category = "Travel => Agents";
    if (keywords == SiteKeywords::Two) {
        s.keys[0] = "cat";
        s.keys[1] = "mouse";
    } else {
        // Every slot is filled, "keyword 1" up to "keyword N", where N is keys.size().
        for (std::size_t i = 0; i < s.keys.size(); ++i)
            s.keys[i] = "keyword " + std::to_string(i + 1);
    }
    s.name = "Ann Lee";
    s.email = "ann@site.example";
    s.company = "ACME";
    s.address = "1 Main St";
    s.city = "Springfield";
    s.state = "OR";
    s.zip = "97477";
    s.country = "USA";
    s.phone = "555-0100";
    s.fax = "555-0101";
    return s;
}

std::string crlf(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) {
        out += l;
        // The last line gets a terminator too: {"a", "b"} gives "a\r\nb\r\n", and an empty list
        // gives "".
        out += "\r\n";
    }
    return out;
}

} // namespace veltrop::test
