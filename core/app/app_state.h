// What the main window holds for the life of the program, and its start-up and
// shutdown sequences.
#pragma once

#include "core/base/app_dir.h"
#include "core/base/settings.h"
#include "core/engines/selection.h"
#include "core/rank/http_rank_fetcher.h"
#include "core/site/profile_store.h"
#include "core/site/site_record.h"
#include "core/site/sites_to_submit.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrop {

class Platform;

inline constexpr std::string_view kProgramVersion = "2.46";
inline constexpr std::string_view kDataVersion = "2.35";

// The pages of the main window, in their order.
enum class Page { SiteData, Engines, Submit, PageBuilder, Search, Ranking, Options };

struct AppState {
    AppDir dir;
    Settings settings;
    // The settings as this program read them at start-up or last wrote them: shutdown
    // writes only the values that differ, so a value another program changed meanwhile
    // (a veltrop-cli run, a window on another folder) stays.
    Settings storedSettings;
    SiteRecord site;
    std::string lastRunText = std::string(kLastRunUnknown);
    std::vector<std::string> customMessage; // the custom e-mail message, line by line
    // The custom message as read at start-up or last written: shutdown writes the message
    // only when it differs (or the file is gone), so a file another program changed
    // meanwhile is kept when the window did not change its copy.
    std::vector<std::string> storedCustomMessage;
    std::vector<std::string> categories;       // sorted
    std::vector<std::string> availableEngines; // sorted, duplicates kept
    std::string availableHeading = "Available Engines:";
    EngineSelection engines;     // Engines to Submit, the run engine list, headings, counter
    SitesToSubmit sitesToSubmit; // the Submit page's site list and its drop-down
    std::vector<std::string> searchAddresses; // the Search page's address box list
    Page currentPage = Page::SiteData;
    std::string lookupEngine; // the Search page's engine; none until the data has loaded
    // The proxy the ranking client was given at start-up; it keeps it until the next start.
    std::string rankProxyServer;
    std::uint16_t rankProxyPort = 80;
    // The proxy port the submission client has: the stored port at start-up, then each
    // whole number typed into "Port". The setting itself keeps the text as typed.
    std::uint16_t submitProxyPort = 80;
    // "Send again URLs posted recently": the IndexNow engines of the runs post URLs posted
    // within the resend period too. Kept only until the program ends, never stored, so a
    // forgotten tick cannot keep resending.
    bool indexNowResendRecent = false;
    // Start-up got past both data-file checks, so the site record and the custom message
    // were restored and shutdown may write them back.
    bool dataLoaded = false;
};

// The message of the data version check for a version text other than the program's.
std::string outdatedDataMessage(std::string_view makerWebAddress, std::string_view version);

// What a process killed half-way through a save or an update leaves, put right: the
// temporaries of its writes removed (only those older than this process) and the entries
// of the saved-list and profile stores that name data which is gone dropped. A file that
// cannot be written is reported to platform.
void tidyAfterKill(const AppDir& dir, const std::string& settingsPath, Platform& platform);

// Main window creation: settings (a settings file set aside as unreadable is reported),
// the files a killed process left put right (tidyAfterKill), catalogue, the site record,
// the data version check, the sign-up form when due, the custom message and the custom
// engines. Messages go to platform.showMessage in order; signupForm is called (and returns
// when the form has closed) when the first-use flag is set. A missing category file or
// engine index ends the sequence after its message; so does one that cannot be read, after
// the message of its failure (the same text the command line prints). Shutdown then leaves
// the site record and the custom message on disk as they are.
void startUp(AppState& state, const SettingsStore& store, Platform& platform,
             const std::function<void()>& signupForm = {});

// Main window shown: an empty scheme becomes "http://".
void mainWindowShown(AppState& state);

// The user switched to another page: the Sites to Submit drop-down takes the current full
// URL (unless it is empty or exactly "http://"), the Submit page's heading becomes
// "Engines to Submit:" and its counter the run engine list's count, and the Search page's
// address list is reloaded from the URL list file when it exists.
void pageSwitched(AppState& state, Page page);
// The input focus entered the page control: the Available Engines heading shows the count.
void pageControlEntered(AppState& state);

// The user changed the text of "Port": it becomes the setting at once; a whole number from
// 0 to 65535 also goes to the submission client, anything else is reported ("'<text>' is
// not a valid integer value") and leaves the client's port as it was.
void proxyPortEdited(AppState& state, std::string_view text, Platform& platform);
// The settings as the submission client sees them: the Options page's values with the
// client's proxy port.
Settings submissionSettings(const AppState& state);

// Shutdown: the sites directory, the custom message, the settings (FirstTime false) and
// the last-site file. The settings and the custom message are shared with other programs:
// only what this program changed is written (see storedSettings, storedCustomMessage),
// under the folder's lock; the last-site file is the window's own and is written whole.
// A file that cannot be written is reported in the returned list and does not stop the
// rest. After a start-up that stopped at a missing data file, the custom message and the
// last-site file are left as they are.
std::vector<std::string> shutDown(AppState& state, const SettingsStore& store);

// The last-site file as start-up restores it; every missing key gives an empty field. The
// IndexNow values set last for the site's address replace the file's own.
SiteRecord readLastSite(const AppDir& dir);
void writeLastSite(const AppDir& dir, const SiteRecord& site);

// The ranking client of the program: it keeps the proxy that start-up gave it
// (state.rankProxyServer and rankProxyPort) until the next start, whatever the settings
// say meanwhile.
std::unique_ptr<RankingClient> rankingClientFor(const AppState& state,
                                                long timeoutMs = kRankRequestTimeoutMs);

} // namespace veltrop
