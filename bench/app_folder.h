// Application folders for the start-up benchmarks: the bundled data with a settings file
// (first use done) and the current site written, and optionally a large store beside it.
#pragma once

#include "core/app/app_state.h"
#include "core/base/app_dir.h"
#include "core/base/settings.h"
#include "core/site/profile_store.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace veltrop::bench {

// How many engines the large catalogue adds and how many profiles its store holds.
inline constexpr int kLargeStoreCount = 10000;

inline SiteRecord sampleSite(int i) {
    SiteRecord s;
    s.scheme = "http://";
    s.pageAddress = "www.site" + std::to_string(i) + ".example.com/index.html";
    s.title = "Site number " + std::to_string(i) + " - a shop for garden tools and seeds";
    s.description = "We sell garden tools, seeds and plants. Fast delivery across the country.";
    s.category = "Business => Retail";
    for (std::size_t k = 0; k < s.keys.size(); ++k)
        s.keys[k] = "keyword " + std::to_string(k + 1);
    s.name = "Ann Example";
    s.email = "ann@site" + std::to_string(i) + ".example.com";
    s.recomputeFullUrl();
    return s;
}

// Fills root (made when missing, otherwise empty) with the bundled data/ and, when large, a
// catalogue of kLargeStoreCount more engines and a store of as many saved profiles; the settings go
// to settingsPath.
inline void makeAppFolder(const std::string& root, const std::string& settingsPath, bool large) {
    namespace fs = std::filesystem;
    fs::create_directories(fs::path(root) / "sites");
    fs::copy(fs::path(VELTROP_SOURCE_DIR) / "data", fs::path(root) / "data");
    const AppDir dir(root);
    if (large) {
        std::ofstream index(fs::path(root) / "data" / "sites.vlx",
                            std::ios::app | std::ios::binary);
        for (int i = 0; i < kLargeStoreCount; ++i)
            index << "Engine " << i << "\r\n";
        ProfileBatch batch(dir);
        for (int i = 0; i < kLargeStoreCount; ++i)
            batch.saveProfile("Profile " + std::to_string(i), sampleSite(i));
        batch.commit();
    }
    writeLastSite(dir, sampleSite(1));
    Settings settings;
    settings.firstTime = false;
    SettingsStore(settingsPath).write(settings);
}

} // namespace veltrop::bench
