// The catalogue that ships in data/: it loads cleanly, lists only engines it defines, and
// every definition file can be built from.
#include "core/app/app_state.h"
#include "core/base/app_dir.h"
#include "core/base/engine_names.h"
#include "core/base/files.h"
#include "core/base/ini_file.h"
#include "core/base/settings.h"
#include "core/base/text.h"
#include "core/engines/catalogue.h"
#include "core/indexnow/indexnow.h"
#include "core/site/site_record.h"
#include "core/submit/builtin.h"
#include "core/submit/request.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace veltrop {
namespace {

namespace fs = std::filesystem;

// Each test copies the shipped data/ folder into a fresh temporary application folder, so the
// tests read and start from a copy rather than the source tree.
class BundledData : public ::testing::Test {
protected:
    void SetUp() override { test::copyBundledData(app.path()); }

    // The engine names listed in the engine index file, in file order.
    std::vector<std::string> indexed() const {
        return readListFile(dir.path(layout::kEngineIndex));
    }
    // The engines whose request is built from a form definition (all but IndexNow's).
    std::vector<std::string> formEngines() const {
        // Opens each listed definition to tell an IndexNow one from a form one.
        std::vector<std::string> out;
        for (const auto& name : indexed())
            if (!isIndexNowDefinition(IniFile(definitionPath(dir, name))))
                out.push_back(name);
        return out;
    }

    test::TempDir app;
    AppDir dir{app.path()};
};

// Runs the full start-up against the copied data and a settings file that does not exist yet.
TEST_F(BundledData, StartsWithoutAnyMessage) {
    test::TempDir config;
    const SettingsStore store(config.file("Veltrop.ini"));
    const std::string versionBefore = test::readBytes(dir.path(layout::kDataVersion));
    AppState state;
    state.dir = dir;
    test::FakePlatform platform;
    bool signup = false;
    // The callback records whether start-up asked for the first-use sign-up.
    startUp(state, store, platform, [&signup] { signup = true; });
    // The streamed front() is evaluated only when the expectation fails, that is, only when the
    // list is not empty.
    EXPECT_TRUE(platform.messages.empty()) << platform.messages.front();
    EXPECT_TRUE(state.dataLoaded);
    EXPECT_TRUE(signup); // a fresh settings file: first use
    EXPECT_EQ(state.categories.size(), kCategoryCount);
    EXPECT_EQ(state.availableEngines.size(), indexed().size());
    // The version file already holds the program's data version, so it stays untouched.
    EXPECT_EQ(test::readBytes(dir.path(layout::kDataVersion)), versionBefore);
}

TEST_F(BundledData, CategoryFileHoldsTheProgramsCategoryTextsInOrder) {
    // The category file must equal the program's own texts, one per line in index order, with CR
    // LF ends.
    std::vector<std::string> texts(categoryTexts().begin(), categoryTexts().end());
    EXPECT_EQ(test::readBytes(dir.path(layout::kCategories)), test::crlf(texts));
}

TEST_F(BundledData, EveryListedAndEveryKnownEngineHasItsDefinition) {
    const auto names = indexed();
    for (const auto& name : names)
        EXPECT_TRUE(definitionExists(dir, name)) << name;
    auto listed = [&names](std::string_view name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    for (auto name : engine_names::kMajorEngines)
        EXPECT_TRUE(listed(name)) << name;
    for (auto name : engine_names::kBuiltinEngines)
        EXPECT_TRUE(listed(name)) << name;
    // And nothing in data/ is an engine the index forgot.
    for (const auto& entry : fs::directory_iterator(app.file("data"))) {
        const std::string file = entry.path().filename().string();
        // These files are data, not engine definitions.
        if (file == "categories.vlx" || file == "sites.vlx" || file == "vlversion.vlx" ||
            file.ends_with(".vrs")) // a live ranking source, not an engine
            continue;
        EXPECT_TRUE(listed(file.substr(0, file.size() - 4))) << file;
    }
}

// True when the host of an http:// URL lies under the reserved .example domain.
bool exampleHost(const std::string& url) {
    if (url.rfind("http://", 0) != 0)
        return false;
    const std::string rest = url.substr(7);
    const std::string host = rest.substr(0, rest.find('/'));
    return host.size() > 8 && host.substr(host.size() - 8) == ".example";
}

// Applies to form engines only, since IndexNow definitions have another layout.
TEST_F(BundledData, EveryDefinitionIsCompleteAndSendable) {
    for (const auto& name : formEngines()) {
        SCOPED_TRACE(name);
        const std::string path = definitionPath(dir, name);
        const std::string bytes = test::readBytes(path);
        // No line may exceed the length the program reads; the request tests show that longer
        // lines lose their tail.
        for (const auto& line : splitLines(bytes))
            EXPECT_LE(line.size(), kMaxLineBytes) << line;
        // Splitting the file and rejoining it with CR LF must give back the same bytes, so the
        // lines end in CR LF rather than a lone LF or CR.
        EXPECT_EQ(bytes, test::crlf(splitLines(bytes))) << "CR LF line ends";

        const IniFile ini(path);
        // The method must be exactly POST or GET, and both the ACTION and the home URL must point
        // to a .example host.
        EXPECT_TRUE(isSendableMethod(ini.readString("SITE", "METHOD")));
        EXPECT_TRUE(exampleHost(ini.readString("SITE", "ACTION")));
        EXPECT_TRUE(exampleHost(ini.readString("SITE", "URL")));
        EXPECT_FALSE(ini.readString("Fields", "URL").empty());
        // The engine's own texts go out as written: none may need encoding to stay intact.
        auto formSafe = [](const std::string& text) {
            return text.find_first_of(" &=#?\"<>") == std::string::npos;
        };
        // Every category index from 0 to kCategoryCount - 1 needs a value that is sent without
        // encoding.
        for (std::size_t i = 0; i < kCategoryCount; ++i) {
            const auto value = ini.readString("Categories", std::to_string(i));
            EXPECT_FALSE(value.empty()) << i;
            EXPECT_TRUE(formSafe(value)) << value;
        }
        // The extra field count must parse as a number above zero. Each numbered entry up to that
        // count must hold a comma-separated name and value.
        const int count = toInt32(ini.readString("ExtraFields", "extrafields"));
        EXPECT_GT(count, 0);
        for (int k = 1; k <= count; ++k) {
            const auto pair = splitPair(ini.readString("ExtraFields", "Extra" + std::to_string(k)));
            EXPECT_TRUE(pair.found) << k;
            EXPECT_TRUE(formSafe(pair.name) && formSafe(pair.value)) << pair.name << pair.value;
        }
    }
}

// Every form engine must build a request from a minimal site with a listed category, giving a
// category value and a non-empty body.
TEST_F(BundledData, EveryEngineBuildsARequest) {
    const Endpoints endpoints = Endpoints::defaults();
    for (const auto& name : formEngines()) {
        SiteRecord site;
        site.scheme = "http://";
        site.pageAddress = "www.site.example/";
        site.recomputeFullUrl();
        site.category = "Computer => Internet";
        const auto request = buildRequest(dir, name, site, endpoints);
        ASSERT_TRUE(request) << name;
        EXPECT_FALSE(request->categoryValue.empty()) << name;
        EXPECT_FALSE(request->body.empty()) << name;
        // For a built-in engine, the action URL must begin with its configured submit endpoint
        // followed by '/'.
        if (builtinAction(name, site, request->categoryValue, endpoints)) {
            EXPECT_EQ(request->actionUrl.rfind(endpoints.submitEndpoint(name) + "/", 0), 0u)
                << name;
        }
    }
}

// Walks the index for IndexNow definitions and checks their ACTION against each engine's default
// endpoint.
TEST_F(BundledData, IndexNowEnginesCarryTheEndpointsTheSettingsDefaultTo) {
    const Endpoints endpoints = Endpoints::defaults();
    std::vector<std::string> found;
    for (const auto& name : indexed()) {
        const IniFile ini(definitionPath(dir, name));
        if (!isIndexNowDefinition(ini))
            continue;
        found.push_back(name);
        EXPECT_EQ(ini.readString("SITE", "ACTION"), endpoints.indexNow.at(name)) << name;
        EXPECT_EQ(indexNowEndpoint(name, ini, endpoints), endpoints.indexNow.at(name));
    }
    std::vector<std::string> shipped;
    for (const auto& [name, endpoint] : indexNowEngineEndpoints())
        shipped.emplace_back(name);
    // The shipped list is sorted ignoring case so that it can be compared with the names as met in
    // index order.
    std::sort(shipped.begin(), shipped.end(),
              [](const auto& a, const auto& b) { return icompare(a, b) < 0; });
    EXPECT_EQ(found, shipped);
    // The global IndexNow engine must default to its fixed endpoint.
    EXPECT_EQ(endpoints.indexNow.at(std::string(kGlobalIndexNowEngine)), kGlobalIndexNowEndpoint);
}

// Regenerates data/ with the script into a temporary folder. It requires the same file names and
// identical bytes as the committed folder, and it needs python3 on the path.
TEST(BundledDataScript, TheCommittedFilesAreWhatTheScriptWrites) {
    test::TempDir out;
    const std::string command =
        "python3 '" + test::sourceDir() + "/scripts/make-data.py' '" + out.path() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<std::string> written;
    for (const auto& entry : fs::directory_iterator(out.path()))
        written.push_back(entry.path().filename().string());
    std::vector<std::string> committed;
    for (const auto& entry : fs::directory_iterator(test::sourceDir() + "/data"))
        committed.push_back(entry.path().filename().string());
    std::sort(written.begin(), written.end());
    std::sort(committed.begin(), committed.end());
    EXPECT_EQ(written, committed) << "run scripts/make-data.py and commit data/";
    for (const auto& file : written) {
        // The name comparison already reports a file the script writes that the folder lacks, so
        // reading that file is skipped.
        if (std::find(committed.begin(), committed.end(), file) == committed.end())
            continue;
        EXPECT_EQ(test::readBytes(out.file(file)),
                  test::readBytes(test::sourceDir() + "/data/" + file))
            << file << ": run scripts/make-data.py and commit data/";
    }
}

} // namespace
} // namespace veltrop
