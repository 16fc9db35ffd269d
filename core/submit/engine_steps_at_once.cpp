/*
 * Runs one site's engines with up to atOnce requests in flight. Each pass of run() starts engines
 * into the window, shows the in-flight count, applies Cancel and Skip, fires per-slot time-outs
 * and records ended slots from the front, then either starts more at once or blocks in
 * waitForRequests. Slots sit in a deque so the debug callbacks can hold their addresses, and a
 * slot keeps its transfer id until endSlot clears it. A failure while reading a definition or
 * preparing a request stops all further starts, and finish reports it only after every earlier
 * slot is recorded.
 */
#include "core/submit/engine_steps_at_once.h"

#include "core/indexnow/indexnow.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace veltrop {

using SteadyClock = std::chrono::steady_clock;

SubmissionRun::EngineStepsAtOnce::EngineStepsAtOnce(SubmissionRun& run, int atOnce,
                                                    RequestTimer& timer)
    : run_(run), observer_(*run.s_.observer), control_(*run.s_.control), timer_(timer),
      atOnce_(static_cast<std::size_t>(std::max(atOnce, 1))) {
    control_.attachTransfers(&transfers_);
}

SubmissionRun::EngineStepsAtOnce::~EngineStepsAtOnce() {
    if (shownInFlight_ != 0)
        observer_.requestsInFlight(0);
    // Detached here while transfers_ still exists, since members are destroyed only after this
    // body.
    control_.attachTransfers(nullptr);
}

SubmissionRun::EngineEnd SubmissionRun::EngineStepsAtOnce::run() {
    while (true) {
        // While paused, nothing starts and nothing is recorded, but buttons, time-outs and waiting
        // still go on.
        const bool paused = halted();
        bool indexNowWaits = false; // the next engine waits for the window to empty
        if (!paused) {
            if (const std::optional<EngineEnd> indexed = startEngines(indexNowWaits))
                return *indexed;
        }
        showInFlight();
        if (const std::optional<EngineEnd> cancelled = takeButtons())
            return *cancelled;
        checkTimeOuts(paused);
        if (recordEndedEngines())
            return EngineEnd::Cancelled;
        // The site is done only when nothing remains in the window and either every engine was
        // started or starting was stopped.
        if (window_.empty() && (stopStarting_ || next_ == engines().size())) {
            if (control_.cancelRequested())
                continue; // the cancelled display comes from takeButtons
            return finish();
        }
        // Recording freed room: start the next engines before waiting for anything.
        if (canStartMore(indexNowWaits))
            continue;
        // Otherwise block until a transfer ends, the nearest deadline passes, or 100 ms go by.
        waitForRequests();
    }
}

bool SubmissionRun::EngineStepsAtOnce::halted() const {
    return control_.paused() && !control_.cancelRequested();
}

std::optional<SubmissionRun::EngineEnd>
SubmissionRun::EngineStepsAtOnce::startEngines(bool& indexNowWaits) {
    while (!stopStarting_ && next_ < engines().size() && window_.size() < atOnce_) {
        // The definition is kept in nextDefinition_ across passes, so an engine held back for room
        // or for IndexNow is not read again.
        if (!nextDefinition_ && !readNextDefinition())
            break;
        if (isIndexNowDefinition(*nextDefinition_)) {
            // With engines still in flight, the IndexNow engine keeps its definition and waits for
            // a later pass.
            if (!window_.empty()) {
                indexNowWaits = true;
                break;
            }
            const EngineEnd indexed = indexNowEngine();
            if (indexed != EngineEnd::Next)
                return indexed;
            // indexNowEngine already advanced next_, so the loop moves on to the following engine.
            continue;
        }
        if (!startEngine(engines()[next_], *nextDefinition_))
            break;
        nextDefinition_.reset();
        ++next_;
    }
    return std::nullopt;
}

bool SubmissionRun::EngineStepsAtOnce::readNextDefinition() {
    std::optional<std::string> message;
    try {
        nextDefinition_ = run_.engineDefinition(engines()[next_], message);
    } catch (const std::exception&) {
        // Ends the run once the engines before this one are recorded.
        earlyEndFailure_ = std::current_exception();
    }
    if (!nextDefinition_) {
        // Both flags together: nothing more starts, and finish reports the message or failure once
        // the window drains.
        stopStarting_ = endsEarly_ = true;
        earlyEndMessage_ = std::move(message);
        return false;
    }
    return true;
}

SubmissionRun::EngineEnd SubmissionRun::EngineStepsAtOnce::indexNowEngine() {
    showInFlight();
    // A Skip pressed for earlier engines is cleared so it does not fall on this one.
    control_.clearSkip();
    // Recording the engines before it made them current again.
    run_.currentEngine_ = engines()[next_];
    observer_.currentEngine(run_.currentEngine_);
    const EngineEnd indexed = run_.indexNowSteps(engines()[next_], *nextDefinition_, timer_);
    nextDefinition_.reset();
    ++next_;
    return indexed;
}

bool SubmissionRun::EngineStepsAtOnce::startEngine(const std::string& engine,
                                                   const IniFile& definition) {
    // A pending Skip belongs to the oldest engine in flight, so it is cleared only when nothing is
    // in flight.
    if (window_.empty())
        control_.clearSkip();
    std::optional<SubmissionRequest> request;
    try {
        request = run_.prepareEngine(engine, definition);
    } catch (const std::exception&) {
        earlyEndFailure_ = std::current_exception();
    }
    if (!request) {
        stopStarting_ = endsEarly_ = true;
        return false;
    }
    // A cancel that came while the request was prepared: the request is dropped and nothing more
    // starts.
    if (control_.cancelRequested()) {
        stopStarting_ = true;
        return false;
    }
    Slot& slot = window_.emplace_back();
    slot.engine = engine;
    slot.request = std::move(*request);
    sendRequest(slot);
    return true;
}

void SubmissionRun::EngineStepsAtOnce::sendRequest(Slot& slot) {
    const std::shared_ptr<const Settings> now = run_.s_.settings();
    run_.showSending();
    // An unsendable method ends the slot at once with its failure text, with no transfer and no
    // timer.
    if (!isSendableMethod(slot.request.method)) {
        slot.ended = true;
        slot.failure = methodFailureText(slot.engine, slot.request.method);
        return;
    }
    HttpEvents events;
    if (control_.debugMode()) {
        Slot* at = &slot; // a deque keeps its elements where they are
        events.startOfBody = [at] { at->bodyStarted = true; };
        events.transfer = [at](std::uint64_t, std::string_view piece) {
            captureDebugPiece(at->debugLines, at->debugBytes, piece);
        };
        events.endOfBody = [at] { at->bodyEnded = true; };
    }
    try {
        // A request that cannot be configured ends its slot here with the client's failure, and
        // the slot still gets its timer below.
        slot.transfer = transfers_.start(run_.httpRequestFor(slot.request, *now), events);
    } catch (const HttpError& e) {
        endSlot(slot, e);
    }
    // An interval_ of 0 leaves the slot without a time-out.
    if (run_.interval_ > 0) {
        slot.timerRunning = true;
        slot.deadline = SteadyClock::now() + std::chrono::milliseconds(run_.interval_);
    }
}

std::optional<SubmissionRun::EngineEnd> SubmissionRun::EngineStepsAtOnce::takeButtons() {
    if (control_.cancelRequested()) {
        if (window_.empty()) {
            run_.cancelledDisplay();
            return EngineEnd::Cancelled;
        }
        // The oldest engine ends as skipped (logged), every other request ends unrecorded.
        for (Slot& slot : window_)
            abortRequest(slot);
        window_.front().skip = true;
    } else if (control_.skipRequested() && !window_.empty()) {
        control_.clearSkip();
        window_.front().skip = true;
        abortRequest(window_.front());
    }
    return std::nullopt;
}

void SubmissionRun::EngineStepsAtOnce::checkTimeOuts(bool paused) {
    const auto now = SteadyClock::now();
    for (Slot& slot : window_) {
        if (!slot.timerRunning)
            continue;
        // An ended slot keeps its timer while paused: with interval_ 5000 and a reply at 3000 ms
        // during a pause that lasts past 5000, the timer fires and the engine is recorded as timed
        // out.
        if (slot.ended && !paused) {
            slot.timerRunning = false;
        } else if (now >= slot.deadline) {
            slot.timerRunning = false;
            slot.timedOut = true;
            abortRequest(slot);
        }
    }
}

bool SubmissionRun::EngineStepsAtOnce::recordEndedEngines() {
    // Only the front is recorded, so an ended slot waits behind any earlier engine still in
    // flight, keeping list order.
    while (!halted() && !window_.empty() && window_.front().ended) {
        Slot& slot = window_.front();
        // An exception from debug-page writing leaves run() here, ahead of the recording.
        if (slot.eventFailure)
            std::rethrow_exception(slot.eventFailure);
        if (control_.debugMode())
            showDebug(slot);
        // A request that returned although its time-out fired ends as timed out; a
        // failed one goes to the outcome with the skip flag as it is.
        if (!slot.failure && slot.timedOut)
            slot.skip = true;
        run_.currentEngine_ = slot.engine;
        if (run_.recordOutcome(slot.failure, slot.request, slot.skip, slot.timedOut))
            return true;
        window_.pop_front();
        // Cancel is checked after each recording, so a cancel pressed during recordOutcome stops
        // the rest.
        if (control_.cancelRequested()) {
            run_.cancelledDisplay();
            return true;
        }
    }
    return false;
}

SubmissionRun::EngineEnd SubmissionRun::EngineStepsAtOnce::finish() {
    showInFlight();
    if (!endsEarly_)
        return EngineEnd::Next;
    // next_ was not advanced past the engine whose definition or request failed, so it names the
    // engine shown.
    run_.currentEngine_ = engines()[next_];
    observer_.currentEngine(run_.currentEngine_);
    // A caught exception takes precedence over the engine's message.
    if (earlyEndFailure_)
        std::rethrow_exception(earlyEndFailure_);
    if (earlyEndMessage_)
        observer_.showMessage(*earlyEndMessage_);
    return EngineEnd::EndedEarly;
}

bool SubmissionRun::EngineStepsAtOnce::canStartMore(bool indexNowWaits) const {
    return !halted() && !stopStarting_ && next_ < engines().size() && window_.size() < atOnce_ &&
           (!indexNowWaits || window_.empty());
}

void SubmissionRun::EngineStepsAtOnce::waitForRequests() {
    // An id with no slot is skipped; abortRequest already cleared those ids through endSlot.
    for (HttpTransfers::Ended& ended : transfers_.wait(waitMs())) {
        const auto slot = std::find_if(window_.begin(), window_.end(),
                                       [&](const Slot& s) { return s.transfer == ended.id; });
        if (slot != window_.end()) {
            endSlot(*slot, ended.failure);
            slot->eventFailure = ended.eventFailure;
        }
    }
}

int SubmissionRun::EngineStepsAtOnce::waitMs() const {
    // An ended front that can be recorded makes the wait a non-blocking poll.
    if (!window_.empty() && window_.front().ended && !halted())
        return 0;
    // 100 ms caps the wait so buttons are seen at least that often; a running deadline 40 ms away
    // lowers it to 40, and one already past gives 0.
    int wait = 100;
    for (const Slot& slot : window_) {
        if (slot.timerRunning && !slot.ended) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(slot.deadline - SteadyClock::now());
            wait = std::clamp(static_cast<int>(left.count()), 0, wait);
        }
    }
    return wait;
}

void SubmissionRun::EngineStepsAtOnce::showInFlight() {
    const int count = static_cast<int>(transfers_.inFlight());
    // The observer hears only changes of the count.
    if (count != shownInFlight_)
        observer_.requestsInFlight(shownInFlight_ = count);
}

// Debug mode's page of one response, shown as one request at a time shows it.
void SubmissionRun::EngineStepsAtOnce::showDebug(const Slot& slot) {
    // The caption appears only if the response had a body start.
    if (slot.bodyStarted)
        observer_.debugCaption(slot.engine);
    if (slot.bodyEnded)
        run_.loadDebugPage(slot.debugLines);
}

void SubmissionRun::EngineStepsAtOnce::endSlot(Slot& slot,
                                               const std::optional<HttpError>& failure) {
    // Clearing the id makes a later abortRequest on this slot do nothing.
    slot.transfer.reset();
    slot.ended = true;
    if (failure)
        slot.failure = failure->what();
}

void SubmissionRun::EngineStepsAtOnce::abortRequest(Slot& slot) {
    if (!slot.transfer)
        return;
    HttpTransfers::Ended ended = transfers_.abort(*slot.transfer);
    endSlot(slot, ended.failure);
    // An earlier eventFailure is kept when the abort reports none.
    if (ended.eventFailure)
        slot.eventFailure = ended.eventFailure;
}

} // namespace veltrop
