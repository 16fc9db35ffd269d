/*
 * Lets the interface thread steer a submission run on another thread. cancel, skip and timeOut set
 * flags and idle the attached HTTP client. pause and resume toggle a flag under a mutex, and
 * waitWhilePaused blocks the run on a condition variable until resumed or cancelled. The free
 * functions pair each control call with matching observer updates.
 */
#include "core/submit/run_control.h"

#include "core/submit/http_client.h"

namespace veltrop {

// Held under the mutex so attachClient or attachTransfers cannot swap a pointer mid-call; a null
// pointer means nothing is attached and is skipped.
void RunControl::idleClient() {
    std::lock_guard lock(mutex_);
    if (client_ != nullptr)
        client_->idle();
    if (transfers_ != nullptr)
        transfers_->wake();
}

// The flags are set before the request is ended: the run, woken by the end of the request
// on its own thread, must find them set.
void RunControl::cancel() {
    cancel_ = true;
    skip_ = true;
    idleClient();
    // A paused run must notice the cancel.
    std::lock_guard lock(mutex_);
    // Taking the mutex before notifying means a run that checked the predicate before cancel_ was
    // set is already waiting when notified.
    resumed_.notify_all();
}

void RunControl::skip() {
    skip_ = true;
    idleClient();
}

void RunControl::timeOut() {
    timedOut_ = true;
    idleClient();
}

// Wakes nobody; the run stops only when it next calls waitWhilePaused.
void RunControl::pause() {
    std::lock_guard lock(mutex_);
    paused_ = true;
}

void RunControl::resume() {
    std::lock_guard lock(mutex_);
    paused_ = false;
    resumed_.notify_all();
    // Transfers are woken too, not only threads blocked in waitWhilePaused.
    if (transfers_ != nullptr)
        transfers_->wake();
}

bool RunControl::paused() const {
    std::lock_guard lock(mutex_);
    return paused_;
}

void RunControl::waitWhilePaused() {
    std::unique_lock lock(mutex_);
    // The predicate also returns once cancelled, so a paused run ends without a resume.
    resumed_.wait(lock, [this] { return !paused_ || cancel_; });
}

void RunControl::attachClient(HttpClient* client) {
    std::lock_guard lock(mutex_);
    client_ = client;
}

void RunControl::attachTransfers(HttpTransfers* transfers) {
    std::lock_guard lock(mutex_);
    transfers_ = transfers;
}

// The control is cancelled first; the observer calls then reset the display to idle.
void cancelRun(RunControl& control, RunObserver& observer) {
    control.cancel();
    observer.lampLit(false);
    observer.statusBlinking(false);
    observer.statusText("Cancelled");
    observer.beingSubmitted(std::string(kIdleDots));
    observer.currentEngine(std::string(kIdleDots));
    observer.completedGauge(0);
    observer.remainingGauge(0);
    observer.counter(RunCounter::Remaining, 0);
    observer.showMessage("Current submission run is being cancelled.  This may take a moment.");
}

void skipEngine(RunControl& control) {
    control.skip();
}

void pauseRun(RunControl& control, RunObserver& observer) {
    control.pause();
    observer.lampColour(LampColour::Orange);
    observer.lampLit(true);
    observer.statusText("Paused");
}

void resumeRun(RunControl& control, RunObserver& observer) {
    observer.statusText("Attempting to Post Site");
    observer.lampColour(LampColour::Green);
    observer.lampLit(true);
    control.resume();
}

} // namespace veltrop
