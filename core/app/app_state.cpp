/*
 * Steps the application state through start-up, page changes and shutdown, and reads and writes
 * the last-site record. startUp loads the settings, tidies files a killed run left behind, then
 * loads the categories and the engine index. Only when both load does it set dataLoaded, which
 * shutDown checks before writing the custom message and the last site back, so a partial start-up
 * never overwrites them. The proxy port is kept twice: the edited text in the settings and the
 * last valid number in submitProxyPort, which submissionSettings puts back for a run.
 */
#include "core/app/app_state.h"

#include "core/base/engine_names.h"
#include "core/base/file_limits.h"
#include "core/base/files.h"
#include "core/base/ini_file.h"
#include "core/base/platform.h"
#include "core/base/stale_files.h"
#include "core/base/text.h"
#include "core/engines/catalogue.h"
#include "core/engines/engine_lists.h"
#include "core/lookup/lookup.h"
#include "core/site/batch_lists.h"
#include "core/site/list_dialogs.h"
#include "core/site/profile_store.h"
#include "core/site/saved_lists.h"
#include "core/site/site_indexnow.h"

#include <exception>

namespace veltrop {

namespace {
constexpr std::string_view kLastSection = "LastSaved";
} // namespace

std::string outdatedDataMessage(std::string_view makerWebAddress, std::string_view version) {
    std::string m = "You are running an outdated version of Veltrop.  Please visit Norvane at ";
    m += makerWebAddress;
    m += " to get version ";
    m += version;
    m += ".  This message will display only once.";
    return m;
}

SiteRecord readLastSite(const AppDir& dir) {
    const IniFile ini(dir.path(layout::kLastSite), IniLines::Cut, limits::kLastSiteBytes);
    SiteRecord site;
    readStoredForm(ini, kLastSection, site, {});
    // A key set for the site's address since (by another program on the folder) counts.
    takeLastSetIndexNow(dir, site);
    return site;
}

void writeLastSite(const AppDir& dir, const SiteRecord& site) {
    IniFile ini(dir.path(layout::kLastSite), IniLines::Cut, limits::kLastSiteBytes);
    writeStoredForm(ini, kLastSection, site);
    ini.save();
}

void tidyAfterKill(const AppDir& dir, const std::string& settingsPath, Platform& platform) {
    // Temporaries are removed outside the try, so a failure there reaches the caller. The three
    // drops share one message, and one that throws skips those after it.
    removeStaleTemporaries(dir, settingsPath);
    try {
        dropStrandedProfileEntries(dir);
        dropStrandedBatchNames(dir);
        dropStrandedEngineListNames(dir);
    } catch (const std::exception& e) {
        platform.showMessage(e.what());
    }
}

void proxyPortEdited(AppState& state, std::string_view text, Platform& platform) {
    state.settings.proxyPort = std::string(text);
    const auto port = parseInt32(text);
    // Text that parseInt32 cannot read, or a value outside 0 to 65535, is stored in the settings
    // but not used. For example, "70000" shows the error and leaves submitProxyPort at its last
    // valid value.
    if (!port || *port < 0 || *port > 65535) {
        platform.showMessage(ConvertError(text).what());
        return;
    }
    state.submitProxyPort = static_cast<std::uint16_t>(*port);
}

Settings submissionSettings(const AppState& state) {
    Settings settings = state.settings;
    // A run uses the last valid port number, not whatever text was last typed.
    settings.proxyPort = std::to_string(state.submitProxyPort);
    return settings;
}

void startUp(AppState& state, const SettingsStore& store, Platform& platform,
             const std::function<void()>& signupForm) {
    // A step that fails is shown with its message; the sequence goes on, or ends where it
    // says so.
    reportFailure(platform, [&] {
        std::string notice;
        state.settings = store.load(&notice);
        // The loaded copy is what shutDown's save compares against.
        state.storedSettings = state.settings;
        if (!notice.empty())
            platform.showMessage(notice);
    });
    // Only start-up sets the ranking proxy here, so rankingClientFor keeps using the values read
    // at start.
    state.rankProxyServer = state.settings.proxyServer;
    state.rankProxyPort = state.settings.proxyPortNumber();
    tidyAfterKill(state.dir, store.path(), platform);
    state.submitProxyPort = state.settings.proxyPortNumber();

    // A data file that is there but cannot be read ends the sequence as a missing one does,
    // after the message of its failure.
    if (!fileExists(state.dir.path(layout::kCategories))) {
        platform.showMessage("Category Data Missing - Please Re-Install Veltrop");
        return;
    }
    // reportFailure returns false when the step threw. Returning then leaves dataLoaded false,
    // exactly as a missing file does.
    if (!reportFailure(platform, [&] { state.categories = loadCategories(state.dir); }))
        return;
    if (!fileExists(state.dir.path(layout::kEngineIndex))) {
        platform.showMessage(
            "Search Engine Index Missing - Please Re-Install or update datafiles.");
        return;
    }
    if (!reportFailure(platform, [&] { state.availableEngines = loadEngineIndex(state.dir); }))
        return;
    state.lookupEngine = std::string(engine_names::kFirstLookupEngine);
    // dataLoaded is set only once both data files have loaded, and nothing later in start-up
    // clears it.
    state.dataLoaded = true;

    // An unreadable last-site file is shown and replaced by an empty record, and start-up goes on.
    if (!reportFailure(platform, [&] { state.site = readLastSite(state.dir); }))
        state.site = SiteRecord{};

    reportFailure(platform, [&] {
        IniFile version(state.dir.path(layout::kDataVersion), IniLines::Cut,
                        limits::kDataFileBytes);
        const std::string found = version.readString("VERSION", "version");
        // The message appears on a mismatch, but the current version is written back every time,
        // so the next start finds it and stays quiet.
        if (found != kDataVersion)
            platform.showMessage(
                outdatedDataMessage(state.settings.endpoints.makerWebAddress, found));
        version.writeString("VERSION", "version", kDataVersion);
        version.save();
    });

    // The sign-up form opens only when the settings say first time and a callback was given.
    // shutDown clears the flag after a save that does not throw.
    if (state.settings.firstTime && signupForm)
        signupForm();

    reportFailure(platform, [&] {
        state.customMessage = readCustomMessage(state.dir);
        state.storedCustomMessage = state.customMessage;
    });
    // Custom engines are added after the index has loaded, into the same available list.
    reportFailure(platform, [&] { addCustomEngines(state.dir, state.availableEngines); });
}

void mainWindowShown(AppState& state) {
    if (state.site.scheme.empty())
        state.site.scheme = "http://";
}

void pageSwitched(AppState& state, Page page) {
    state.currentPage = page;
    // The drop-down text is replaced only when the current full URL is a candidate; otherwise it
    // keeps its old text.
    if (isCandidateUrl(state.site.fullUrl))
        state.sitesToSubmit.dropDownText = state.site.fullUrl;
    state.engines.runHeading = std::string(kRunEnginesHeading);
    state.engines.runCounter = state.engines.runList.size();
    reloadSearchList(state.dir, state.searchAddresses);
}

void pageControlEntered(AppState& state) {
    state.availableHeading = availableEnginesHeading(state.availableEngines.size());
}

std::vector<std::string> shutDown(AppState& state, const SettingsStore& store) {
    std::vector<std::string> failures;
    // Each step's exception becomes one failure message, and the next step still runs.
    auto attempt = [&failures](auto&& step) {
        try {
            step();
        } catch (const std::exception& e) {
            failures.emplace_back(e.what());
        }
    };
    attempt([&] { ensureDir(state.dir.path(layout::kSitesDir)); });
    if (state.dataLoaded)
        attempt([&] {
            const std::string path = state.dir.path(layout::kCustomMessage);
            const StoreLock lock(path);
            // Written, under a lock on its path, only when changed since loading or when the file
            // is missing.
            if (state.customMessage != state.storedCustomMessage || !fileExists(path)) {
                writeListFile(path, state.customMessage);
                state.storedCustomMessage = state.customMessage;
            }
        });
    attempt([&] {
        store.save(state.settings, state.storedSettings);
        // Cleared in memory only after a save that did not throw; storedSettings then matches the
        // settings again.
        state.settings.firstTime = false;
        state.storedSettings = state.settings;
    });
    if (state.dataLoaded)
        attempt([&] { writeLastSite(state.dir, state.site); });
    return failures;
}

std::unique_ptr<RankingClient> rankingClientFor(const AppState& state, long timeoutMs) {
    return std::make_unique<RankingClient>(
        std::make_unique<HttpRankFetcher>(state.rankProxyServer, state.rankProxyPort, timeoutMs));
}

} // namespace veltrop
