// The submission run: every site of the Sites to Submit list to every engine of the
// Engines to Submit list, with the outcome of each recorded in the result lists, the
// counters and the error log, sounds after submissions, failures, sites and the run, and
// the automatic reports after each site.
//
// By default one request is sent at a time. With "requests at once" above 1 the run keeps
// up to that many requests in flight (on its own thread, through one HttpTransfers) and
// still records the outcomes in the order of the engine list, so that the lists, counters,
// error log, reports and stamps come out as one request at a time would leave them given
// the same answers; only the waiting overlaps. Skip then ends the oldest engine not yet
// recorded, Pause starts no new request, Cancel ends every request in flight.
//
// The run is synchronous: the desktop program runs it on a worker thread, the command line
// and the tests call it directly. Cancel, Skip, Pause and the request time-out reach it
// through its RunControl.
#pragma once

#include "core/base/app_dir.h"
#include "core/base/file_limits.h"
#include "core/base/ini_file.h"
#include "core/base/long_operation.h"
#include "core/base/platform.h"
#include "core/base/settings.h"
#include "core/indexnow/indexnow_run.h"
#include "core/site/site_record.h"
#include "core/submit/auto_reports.h"
#include "core/submit/error_log.h"
#include "core/submit/http_client.h"
#include "core/submit/request.h"
#include "core/submit/run_control.h"
#include "core/submit/run_observer.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrop {

class PostMemory;

// What a run starts with; later changes of the lists do not reach it.
struct RunInputs {
    std::vector<std::string> sites;   // the Sites to Submit list, in list order
    std::vector<std::string> engines; // the Engines to Submit list, in list order
    bool autorun = false;             // set by Import and AutoRun just before the run
    SiteRecord site;                  // the current site record as the run starts
};

enum class RunEnd {
    NotStarted, // the time-out was not a number, or there were no sites
    Completed,  // "Submission Complete."
    Cancelled,  // the cancelled display was shown
    EndedEarly, // a missing definition file, an empty full URL, or another failure
};

// What the run needs around it. The settings are read at the moments the run needs them
// (time-out at the start, proxy before each request, sounds and automatic reports when
// they are due), so changes made during a run take effect: the front end hands out its
// current snapshot and replaces it (never changes it) when the user edits a setting.
struct RunServices {
    AppDir dir;
    RunControl* control = nullptr;
    RunObserver* observer = nullptr;
    Platform* platform = nullptr; // sounds
    const Clock* clock = nullptr;
    SettingsSource settings;
    AutoReports* reports = nullptr; // nullptr: no automatic reports can be written
    ErrorLog errorLog;              // "error.log" in the current directory
    // How long an engine definition file must have stood unchanged for a copy read ahead
    // of need to be used (see DefinitionReader).
    std::chrono::nanoseconds definitionSettle = DefinitionReader::kSettled;
};

// Body bytes of one response kept for debug mode's page: the whole answer the run accepts.
inline constexpr std::size_t kDebugCaptureBytes = static_cast<std::size_t>(limits::kAnswerBytes);

class SubmissionRun {
public:
    explicit SubmissionRun(RunServices services);

    // The Submit! button. The inputs are the run's own copy: changes of the front end's
    // lists during the run cannot reach it.
    RunEnd start(RunInputs inputs);

    // What the IndexNow engines of the next runs post (by default each site's full URL).
    void setIndexNowInputs(IndexNowInputs inputs) { indexNow_ = std::move(inputs); }

    // The run's own copy of the site record: the one it started with, as each saved site's
    // profile loaded into it left it. The front end makes it its current site record.
    SiteRecord site() const { return site_; }
    // What the last run left for the manual reports: the last site's lists, the start and
    // end times, the joined description.
    const SiteRunResults& results() const { return results_; }
    // The manual report buttons are enabled once a run has ended.
    bool reportButtonsEnabled() const { return reportsEnabled_; }
    // Why the last run ended early, in a sentence (empty unless it did). The desktop
    // program shows the messages the run shows; this also names the one early end that
    // shows none (a site record without a full URL), for the command line.
    const std::string& earlyEndReason() const { return earlyEndReason_; }

private:
    class RequestTimer;
    enum class EngineEnd { Next, Cancelled, EndedEarly };

    class EngineStepsAtOnce; // core/submit/engine_steps_at_once.h

    EngineEnd engineSteps(const std::string& engine, RequestTimer& timer);
    // The engine steps of an IndexNow engine: the site's URLs in requests of one host each.
    EngineEnd indexNowSteps(const std::string& engine, const IniFile& definition,
                            RequestTimer& timer);
    // The IndexNow inputs of the current site: the run's own, or, when the run names a
    // sitemap to read or the site's record names one the run is to read, the run's with
    // that sitemap's URLs. The sitemap is read here, on the run's thread, once while the
    // sites that follow post the same one. Nothing when it cannot be read: problem then holds the
    // reader's message, which the first engine to meet it also shows.
    const IndexNowInputs* indexNowInputsOfSite(const Settings& now, std::string& problem);
    // How the batches of an IndexNow engine went: the failure that ended them (when one
    // did), the URLs posted before, whether an endpoint said it would check the key later.
    struct IndexNowPosting {
        std::optional<std::string> failure;
        std::size_t posted = 0;
        bool validationPending = false;
    };
    // Posts the selected URLs in batches, stopping at the first failure or a Skip, and
    // remembers each batch posted.
    IndexNowPosting postIndexNowBatches(SubmissionRequest& request, const std::string& endpoint,
                                        const IndexNowSelection& selection, PostMemory& memory,
                                        RequestTimer& timer, const Settings& now);
    // After "429 Too Many Requests": waits for a short Retry-After and sends once more;
    // otherwise (or when Skip ends the wait) the failure stands.
    std::optional<std::string> sendAfterRetryWait(const SubmissionRequest& request,
                                                  RequestTimer& timer, const Settings& now,
                                                  std::optional<std::string> failure);
    // An IndexNow engine with nothing to post ends as skipped, with the reason logged.
    void recordNothingToSend(const std::string& reason);
    // Starts the run: the settings it reads at its start and the display of a run;
    // false (after its message) when it cannot start.
    bool startRun(const RunInputs& inputs);
    // Every engine of one site; RunEnd::Completed when the run goes on to the next site.
    RunEnd submitSite(const std::string& site, RequestTimer& timer);
    // The engines of the current site, one request at a time or several at once.
    EngineEnd siteEngines(RequestTimer& timer);
    // The end of a site's engines: sounds, gauges and lists, the automatic reports.
    RunEnd endSite(const std::string& profile);
    // The end of the run after its last site.
    RunEnd endRun();
    // The engine's definition file, read once; nothing when the run ends early there
    // (message: what to show then).
    std::optional<IniFile> engineDefinition(const std::string& engine,
                                            std::optional<std::string>& message);
    // The engine's request; nothing when the run ends early there (without a message).
    std::optional<SubmissionRequest> prepareEngine(const std::string& engine,
                                                   const IniFile& definition);
    // The early-end reason of a site record without a full URL.
    void noFullUrlEnd();
    HttpRequest httpRequestFor(const SubmissionRequest& request, const Settings& now) const;
    void showSending();
    // Debug mode: keeps a piece of the response while the capture has room.
    static void captureDebugPiece(std::vector<std::string>& lines, std::size_t& bytes,
                                  std::string_view piece);
    // Debug mode: writes the captured response to the debug page and shows it.
    void loadDebugPage(const std::vector<std::string>& lines);
    // Sends the request; returns the client's failure text, or nothing when it returned.
    std::optional<std::string> send(const SubmissionRequest& request, RequestTimer& timer,
                                    const Settings& now);
    // Classifies and records how the request ended (no failure text: it returned);
    // returns true when the run is cancelled.
    bool recordOutcome(const std::optional<std::string>& failureText,
                       const SubmissionRequest& request, bool skip, bool timedOut);
    // The end of recording an outcome: the list entry and its counters, the gauges, the run
    // engine list (when the request returned), the engine shown, the sound.
    void addResult(bool posted, std::string entry, bool returned);
    void advanceRunList();
    void cancelledDisplay();
    void endEarly();
    void waitWhilePaused();
    void playSound(bool on, const std::string& path);
    void setStatus(const std::string& text, bool blinking);
    void setLamp(LampColour colour);
    void moveGauges();
    void runAutoReports();

    RunServices s_;
    SiteRecord site_;
    SiteRunResults results_;
    std::vector<std::string> engines_; // the Engines to Submit list as the run started
    std::size_t runListStart_ = 0;     // the run engine list: the engines from here on
    int completed_ = 0;
    int remaining_ = 0;
    std::string currentEngine_;
    std::string currentSite_;
    std::string currentProfile_; // the profile loaded for the current site; "" when none
    std::string earlyEndReason_;
    bool reportsEnabled_ = false;
    std::int32_t interval_ = 0;           // the request time-out in milliseconds; 0: none
    std::vector<std::string> debugLines_; // debug mode's pieces of the current response
    std::size_t debugBytes_ = 0;
    IndexNowInputs indexNow_;
    struct SiteSitemap {
        std::string source;    // as the run or the site's record names it
        IndexNowInputs inputs; // the run's, with the sitemap's URLs
        std::string problem;   // the reader's message when it could not be read
    };
    std::optional<SiteSitemap> siteSitemap_; // the last one read in this run
    int lastStatus_ = 0;                     // the status of the last request that returned
    std::string retryAfter_;                 // its Retry-After header, when it sent one
    std::string outcomeNote_;                // said with the next outcome (engineOutcome)
    HttpClient client_;
    DefinitionReader definitions_;
    // One request at a time: the engine after the current one, whose definition is read
    // while the current request is awaited; nullptr: none.
    const std::string* readAheadEngine_ = nullptr;
    int atOnce_ = 1; // requests at once, read at the start of the run
};

} // namespace veltrop
