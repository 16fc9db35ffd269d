// The engines of one site with several requests in flight at once (the "requests at once"
// setting above 1). The engines start in list order while there is room, their requests
// run side by side through one HttpTransfers, and their outcomes are recorded in list
// order as each reaches the front, so that everything the run leaves behind matches one
// request at a time given the same answers. An IndexNow engine posts alone, once the
// engines before it are recorded.
#pragma once

#include "core/base/ini_file.h"
#include "core/submit/http_client.h"
#include "core/submit/request.h"
#include "core/submit/submission_run.h"

#include <chrono>
#include <cstddef>
#include <deque>
#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace veltrop {

class SubmissionRun::EngineStepsAtOnce {
public:
    // Attaches its transfers to the run's control, so that Cancel reaches them.
    EngineStepsAtOnce(SubmissionRun& run, int atOnce, RequestTimer& timer);
    // However the site's engines end, none is shown in flight afterwards.
    ~EngineStepsAtOnce();
    EngineStepsAtOnce(const EngineStepsAtOnce&) = delete;
    EngineStepsAtOnce& operator=(const EngineStepsAtOnce&) = delete;

    // Runs the site's engines to their end.
    EngineEnd run();

private:
    // One engine from its start to its recording.
    struct Slot {
        std::string engine;
        SubmissionRequest request;
        std::optional<std::size_t> transfer; // while its request is in flight
        bool ended = false;                  // its request has ended (or was never sendable)
        std::optional<std::string> failure;  // the client's failure text
        std::exception_ptr eventFailure;     // thrown by debug mode's page writing
        bool skip = false;
        bool timedOut = false;
        bool timerRunning = false;
        std::chrono::steady_clock::time_point deadline;
        // Debug mode: what the response showed, shown when the engine is recorded.
        bool bodyStarted = false;
        bool bodyEnded = false;
        std::vector<std::string> debugLines;
        std::size_t debugBytes = 0;
    };

    // Paused, and not cancelled (a cancel ends a pause).
    bool halted() const;
    // Starts engines in list order while there is room; an IndexNow engine that must wait
    // for the window to empty sets indexNowWaits. Returns how the site ends when an
    // IndexNow engine ended it.
    std::optional<EngineEnd> startEngines(bool& indexNowWaits);
    // The definition of engine next_, read once; false when the run ends early there.
    bool readNextDefinition();
    // Posts the IndexNow engine next_ alone, as one request at a time does.
    EngineEnd indexNowEngine();
    // Adds the engine to the window and sends its request; false when nothing more starts.
    bool startEngine(const std::string& engine, const IniFile& definition);
    void sendRequest(Slot& slot);
    // Cancel and Skip as the buttons left them; Cancelled when nothing was in flight.
    std::optional<EngineEnd> takeButtons();
    // A request that has ended stops its time-out once it reaches the run, which is not
    // while the run is paused; a time-out that fires ends its request.
    void checkTimeOuts(bool paused);
    // Records the ended engines at the front of the window, in list order; true when the
    // run is cancelled.
    bool recordEndedEngines();
    // The site's engines are all recorded: how the site ends.
    EngineEnd finish();
    // Room to start the next engine at once, without waiting.
    bool canStartMore(bool indexNowWaits) const;
    // Waits for a request to end, for the nearest time-out, or for a button.
    void waitForRequests();
    int waitMs() const;

    void showInFlight();
    void showDebug(const Slot& slot);
    void endSlot(Slot& slot, const std::optional<HttpError>& failure);
    void abortRequest(Slot& slot);
    const std::vector<std::string>& engines() const { return run_.engines_; }

    SubmissionRun& run_;
    RunObserver& observer_;
    RunControl& control_;
    RequestTimer& timer_;
    const std::size_t atOnce_;
    HttpTransfers transfers_;
    std::deque<Slot> window_; // the engines started and not yet recorded, in list order
    std::size_t next_ = 0;    // the next engine to start
    std::optional<IniFile> nextDefinition_; // engine next_'s, once read
    bool stopStarting_ = false;
    bool endsEarly_ = false;                     // the run ends early at engine next_
    std::optional<std::string> earlyEndMessage_; // with this message
    std::exception_ptr earlyEndFailure_;         // or with this failure's message
    int shownInFlight_ = 0;
};

} // namespace veltrop
