// Two programs saving into one application folder at the same time (the window and a
// veltrop-cli run): each save reads the names list, adds its name and writes the list back
// under the folder's lock, so no save loses a name the other added meanwhile.
#include "core/base/app_dir.h"
#include "core/engines/engine_lists.h"
#include "core/site/batch_lists.h"
#include "core/site/profile_store.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

namespace veltrop {
namespace {

using Strings = std::vector<std::string>;

TEST(SharedStores, SavesAtTheSameTimeLoseNoName) {
    struct Kind {
        const char* what;
        std::function<void(const AppDir&, const std::string&)> save;
        std::function<Strings(const AppDir&)> names;
    };
    const Kind kinds[] = {
        {"batch lists",
         [](const AppDir& dir, const std::string& name) {
             saveBatchList(dir, name, {"http://" + name + ".test"});
         },
         batchListNames},
        {"engine lists",
         [](const AppDir& dir, const std::string& name) { saveEngineList(dir, name, {"Yahoo"}); },
         engineListNames},
        {"site profiles",
         [](const AppDir& dir, const std::string& name) {
             SiteRecord site;
             site.scheme = "http://";
             site.pageAddress = name + ".test";
             site.recomputeFullUrl();
             saveProfile(dir, name, site);
         },
         profileNames},
    };
    constexpr int kSavesEach = 25;
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.what);
        test::TempDir app;
        const AppDir dir(app.path());
        auto saves = [&](const std::string& prefix) {
            for (int i = 0; i < kSavesEach; ++i)
                kind.save(dir, prefix + std::to_string(i));
        };
        std::thread window(saves, "window");
        std::thread commandLine(saves, "cli");
        window.join();
        commandLine.join();

        Strings expected;
        for (const char* prefix : {"window", "cli"})
            for (int i = 0; i < kSavesEach; ++i)
                expected.push_back(prefix + std::to_string(i));
        Strings listed = kind.names(dir);
        std::sort(listed.begin(), listed.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(listed, expected);
    }
}

} // namespace
} // namespace veltrop
