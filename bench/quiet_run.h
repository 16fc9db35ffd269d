// What a benchmarked submission run has for a user: no dialogs, no sounds, a fixed clock,
// and an observer that notes what the run told instead of showing it, so that the
// benchmark can refuse a run that went wrong once the run has ended.
#pragma once

#include "core/base/app_dir.h"
#include "core/base/platform.h"
#include "core/base/settings.h"
#include "core/submit/run_observer.h"
#include "core/submit/submission_run.h"

#include <memory>
#include <string>

namespace veltrop::bench {

class QuietPlatform : public Platform {
public:
    void showMessage(const std::string&, const std::string&) override {}
    std::optional<std::string> chooseSaveFile(const SaveFileChoice&) override { return {}; }
    void playSound(const std::string&) override {}
    bool openUrl(const std::string&) override { return false; }
};

class FixedTimeClock : public Clock {
public:
    std::string shortDate() const override { return "12/16/26"; }
    std::string longTime() const override { return "9:30:00 PM"; }
};

// Records the first engine whose outcome is not the expected one, and the last message.
class RecordingObserver : public RunObserver {
public:
    explicit RecordingObserver(Outcome expected = Outcome::Posted) : expected_(expected) {}
    void showMessage(const std::string& text) override { lastMessage_ = text; }
    void engineOutcome(const EngineOutcome& o) override {
        if (o.outcome != expected_ && unexpected_.empty())
            unexpected_ = "unexpected outcome: " + o.engine + " " + o.failureText + " " + o.note;
    }
    // Empty when every outcome was the expected one.
    const std::string& unexpected() const { return unexpected_; }
    const std::string& lastMessage() const { return lastMessage_; }
    void clear() {
        unexpected_.clear();
        lastMessage_.clear();
    }

private:
    Outcome expected_;
    std::string unexpected_;
    std::string lastMessage_;
};

// What a benchmarked run in the application folder root is given: the caller's control,
// observer, platform and clock, one settings snapshot, the error log root/error.log.
inline RunServices quietServices(const std::string& root, RunControl& control,
                                 RunObserver& observer, Platform& platform, const Clock& clock,
                                 std::shared_ptr<const Settings> settings) {
    RunServices services;
    services.dir = AppDir(root);
    services.control = &control;
    services.observer = &observer;
    services.platform = &platform;
    services.clock = &clock;
    services.settings = [settings] { return settings; };
    services.errorLog = ErrorLog(root + "/error.log");
    return services;
}

} // namespace veltrop::bench
