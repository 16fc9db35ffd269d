// What a submission run shows while it runs: the Submit page's status panel, counters,
// lists and labels, and the messages it must show. The desktop program binds these to its
// widgets, the command line prints them; every call comes in the order the run makes the
// change.
#pragma once

#include "core/site/site_record.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace veltrop {

// The status lamp's colours; it blinks with a 1000 ms period while lit.
enum class LampColour : std::uint32_t {
    Green = 0x00FF00,  // a request is sent; stays green after a post
    Red = 0xFF0000,    // after a failure, skip or time-out
    Orange = 0xFF8040, // while paused
};

// The three-digit counters of the Submit page (0 to 999 shown, without leading zeros).
enum class RunCounter {
    RunEngines,  // entries of the run engine list
    SuccessList, // entries of the success list
    FailedList,  // entries of the failed list
    Successful,  // successful engines of the current site
    Failed,      // failed engines of the current site
    Completed,   // engines completed for the current site
    Remaining,   // engines remaining for the current site
};

enum class Outcome { Posted, Skipped, TimedOut, Failed };

// How one engine ended for one site.
struct EngineOutcome {
    std::string site;
    std::string engine;
    Outcome outcome = Outcome::Posted;
    std::string failureText; // the client's failure text, when the request failed
    std::string note;        // what else the engine's outcome says (IndexNow engines)
};

inline constexpr std::string_view kIdleDots =
    ".................................................."; // 50
inline constexpr std::string_view kSitesLabel = "Sites to submit:";
inline constexpr std::string_view kCannotAutoMail = "Cannot Auto-Mail - Settings not filled in";

class RunObserver {
public:
    virtual ~RunObserver() = default;

    // A message box with one OK button: returns when the user has answered it.
    virtual void showMessage(const std::string& text) = 0;

    virtual void statusText(const std::string& /*text*/) {} // the status text
    virtual void statusBlinking(bool /*blinking*/) {}
    virtual void lampColour(LampColour /*colour*/) {} // the status lamp
    virtual void lampLit(bool /*lit*/) {}
    virtual void beingSubmitted(const std::string& /*text*/) {} // the site being submitted
    virtual void currentEngine(const std::string& /*text*/) {}  // the engine being submitted
    virtual void gaugeMaximum(int /*maximum*/) {}               // both gauges
    virtual void completedGauge(int /*position*/) {}            // engines completed
    virtual void remainingGauge(int /*position*/) {}            // engines remaining
    virtual void counter(RunCounter /*which*/, int /*value*/) {}
    virtual void successList(const std::vector<std::string>& /*entries*/) {} // the success list
    virtual void failedList(const std::vector<std::string>& /*entries*/) {}  // the failed list
    // The run engine list from the current engine on.
    virtual void runEngineList(std::span<const std::string> /*entries*/) {}
    // One engine's result: entries[row] was added to the success list (posted) or the
    // failed list, and entries is that list now. An observer that shows a list only whole
    // takes it whole; one that keeps its rows inserts the one row.
    virtual void resultEntryAdded(bool posted, std::size_t /*row*/,
                                  const std::vector<std::string>& entries) {
        if (posted)
            successList(entries);
        else
            failedList(entries);
    }
    // The first engine of the run engine list was taken off; rest is the list now.
    virtual void runEngineTaken(std::span<const std::string> rest) { runEngineList(rest); }
    // The "Sites to submit:" label; warning: shown in red instead of the window text colour.
    virtual void sitesLabel(const std::string& /*text*/, bool /*warning*/) {}
    // Submit, Cancel, Pause, Skip and the Engines page's list buttons.
    virtual void controlsRunning(bool /*running*/) {}
    // The three manual report buttons (HTML, Text, E-Mail).
    virtual void reportButtonsEnabled(bool /*enabled*/) {}
    // A site's profile was loaded into the site record (the Site Data page shows it).
    virtual void siteLoaded(const SiteRecord& /*site*/, const std::string& /*lastSubmission*/) {}
    // An automatic run has started: the Import and AutoRun window closes.
    virtual void autoRunWindowClosed() {}
    // An engine's outcome has been classed and recorded in the error log (before the
    // result lists show it). An outcome the run could not record is never told.
    virtual void engineOutcome(const EngineOutcome& /*outcome*/) {}
    // The run has read a sitemap for its IndexNow engines: its source and how many URLs
    // it lists.
    virtual void sitemapRead(const std::string& /*source*/, std::size_t /*urls*/) {}
    // How many submission requests are in flight (shown beside the status while a run
    // sends several at once).
    virtual void requestsInFlight(int /*count*/) {}
    // Debug mode's HTTP Responses window: its caption, and the page it loads.
    virtual void debugCaption(const std::string& /*caption*/) {}
    virtual void debugPageLoaded(const std::string& /*fileUrl*/) {}
};

} // namespace veltrop
