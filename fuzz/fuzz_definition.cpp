// Engine definition files come with data updates from outside: any bytes must build a
// request, or fail with the conversion message, without a crash.
#include "core/base/app_dir.h"
#include "core/base/settings.h"
#include "core/base/text.h"
#include "core/site/site_record.h"
#include "core/submit/request.h"
#include "testkit/testkit.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace veltrop;

// The application directory, created once per fuzzing process.
struct AppFolder {
    test::TempDir root{"veltrop-fuzz-"};
    AppFolder() { fs::create_directories(root.file("data")); }
};

const std::string& appDir() {
    static const AppFolder folder;
    return folder.root.path();
}

void writeDefinition(const AppDir& dir, const char* engine, const std::uint8_t* data,
                     std::size_t size) {
    std::ofstream out(dir.path(std::string("data/") + engine + ".vlx"),
                      std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out)
        std::abort();
}

SiteRecord site() {
    SiteRecord s;
    s.scheme = "http://";
    s.pageAddress = "www.site.example/a b";
    s.recomputeFullUrl();
    s.title = "Tom & Jerry";
    s.description = "one\ntwo";
    s.category = "Travel => Agents";
    s.keys[1] = "k&2";
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Endpoints endpoints = Endpoints::defaults();
    const AppDir dir(appDir());
    // A form engine and an engine whose action URL the program builds.
    for (const char* engine : {"Fuzz", "Infospace"}) {
        writeDefinition(dir, engine, data, size);
        SiteRecord s = site();
        try {
            const auto request = buildRequest(dir, engine, s, endpoints);
            if (!request)
                std::abort(); // the site has a full URL
            if (std::string_view(engine) == "Infospace" &&
                request->actionUrl.rfind(endpoints.submitEndpoint(engine) + "/_1_", 0) != 0)
                std::abort();
        } catch (const ConvertError&) {
            // A malformed extra field count: reported to the user, not a crash.
        }
    }
    return 0;
}
