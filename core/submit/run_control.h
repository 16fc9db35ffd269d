// What acts on a running submission from outside it (Cancel, Skip, Pause and Resume) and
// its request time-out. They may be called on any thread; the run tests the flags at its
// fixed points, and a request in flight is ended at once.
#pragma once

#include "core/submit/run_observer.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace veltrop {

class HttpClient;
class HttpTransfers;

class RunControl {
public:
    // Ends the request in flight; the run ends at its next check.
    void cancel();
    // Ends the request in flight; the current engine ends as skipped.
    void skip();
    // The request time-out fired: ends the request in flight.
    void timeOut();
    // While paused the run makes no progress; a request in flight goes on.
    void pause();
    void resume();

    bool cancelRequested() const { return cancel_; }
    bool skipRequested() const { return skip_; }
    bool timedOut() const { return timedOut_; }
    bool paused() const;

    // Debug mode (the HTTP Responses window): once on, on until the program ends.
    void setDebugMode(bool on) { debug_ = on; }
    bool debugMode() const { return debug_; }

    // For the run.
    void clearCancel() { cancel_ = false; }
    void clearSkip() { skip_ = false; }
    void setSkip() { skip_ = true; }
    void clearTimedOut() { timedOut_ = false; }
    // Returns when not paused (or once a cancel has been asked for).
    void waitWhilePaused();
    // The client whose request skip, cancel and the time-out end; nullptr: none.
    void attachClient(HttpClient* client);
    // The transfers of a run with several requests at once: skip, cancel and resume wake
    // the run, which then ends the requests they concern; nullptr: none.
    void attachTransfers(HttpTransfers* transfers);

private:
    void idleClient();

    std::atomic<bool> cancel_{false};
    std::atomic<bool> skip_{false};
    std::atomic<bool> timedOut_{false};
    std::atomic<bool> debug_{false};
    mutable std::mutex mutex_;
    std::condition_variable resumed_;
    bool paused_ = false;
    HttpClient* client_ = nullptr;
    HttpTransfers* transfers_ = nullptr;
};

// The user's actions on a running submission with everything they show, for the front
// ends. Each may be called on any thread; the observer calls come from the caller's thread.
//
// Cancel: ends the request, sets the cancel and skip flags, shows the cancelled state and
// the message "Current submission run is being cancelled.  This may take a moment."
void cancelRun(RunControl& control, RunObserver& observer);
// Skip: ends the request in flight and sets the skip flag.
void skipEngine(RunControl& control);
// Pause: the lamp turns orange and the status shows "Paused"; the front end then shows
// its pause window, whose Resume button calls resumeRun.
void pauseRun(RunControl& control, RunObserver& observer);
void resumeRun(RunControl& control, RunObserver& observer);

} // namespace veltrop
