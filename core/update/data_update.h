// The "Update Data Files" window: downloads the engine data archive, extracts it into
// data/, deletes it and writes update.log; its log, status text, percentage and progress
// bar are reported to an observer as they change.
#pragma once

#include "core/base/app_dir.h"
#include "core/base/long_operation.h"
#include "core/submit/http_client.h"
#include "core/update/extract.h"

#include <cstdint>
#include <string>
#include <vector>

namespace veltrop {

// The window's progress bar.
struct ProgressBar {
    std::int64_t min = 0;
    std::int64_t max = 0;
    std::int64_t step = 1;
    std::int64_t position = 0;

    // Position, kept within min and max.
    void setPosition(std::int64_t value);
    void stepIt() { setPosition(position + step); }
    // Range min to max, step 1, position min.
    void reset(std::int64_t newMin, std::int64_t newMax);
    bool operator==(const ProgressBar&) const = default;
};

// What the window shows, as it changes, and the messages of the update. Every call comes
// from the thread running the update, which never runs the window's events itself
// (core/base/long_operation.h).
class UpdateObserver {
public:
    virtual ~UpdateObserver() = default;
    // A message box with one OK button: returns when the user has closed it (the update
    // waits meanwhile).
    virtual void showMessage(const std::string& text) = 0;
    virtual void logCleared() {}
    virtual void logLineAdded(const std::string& /*line*/) {}
    virtual void logLastLineReplaced(const std::string& /*line*/) {}
    virtual void statusChanged(const std::string& /*text*/) {}
    virtual void percentChanged(int /*percent*/) {}
    virtual void progressChanged(const ProgressBar& /*bar*/) {}
};

inline constexpr std::int64_t kUnknownArchiveSize = 2147483647;

enum class UpdateOutcome {
    Complete,         // data/ holds the archive's files; the window closes
    DownloadFailed,   // the GET failed; nothing was extracted
    NoArchive,        // no archive after the GET; stopped silently
    ExtractionFailed, // the archive was refused; data/ is as it was
    Cancelled,        // cancel() ended it; data/ is as it was
};

struct UpdateResult {
    UpdateOutcome outcome = UpdateOutcome::Complete;
    std::string failure; // empty when complete
};

class DataUpdate : public ExtractObserver {
public:
    // The archive URL (endpoints.updateUrl) and the proxy (proxyServer, proxyPortNumber())
    // come from the settings: those of the submission client when the window opens.
    DataUpdate(AppDir dir, SettingsSnapshot settings, UpdateObserver& observer);

    // "Start Update". Messages go to the observer; the window closes when the result is
    // Complete.
    UpdateResult start(HttpClient& client);
    // From any thread: ends the update, a download in flight within 200 ms, an extraction
    // at its next file or step, before any file of data/ is replaced. The log is not
    // written and nothing more is shown. It holds for the rest of this object's life: an
    // update started after it ends at once.
    void cancel() { cancel_.cancel(); }

    const std::vector<std::string>& log() const { return log_; }
    const std::string& status() const { return status_; }
    int percent() const { return percent_; }
    const ProgressBar& bar() const { return bar_; }
    std::int64_t expectedSize() const { return expectedSize_; }

    // The download's events.
    void connected(int code, const std::string& description);
    void header(const std::string& field, const std::string& value);
    void transfer(std::uint64_t bytesSoFar);
    void disconnected(int code, const std::string& description);

    // The extraction's events.
    void fileStarted(std::uint64_t size) override;
    void progressStep() override;
    void batchEnded() override;
    void message(int code, const std::string& text) override;
    void directoryUpdated() override;

    // The archive may be no larger than what the extraction accepts in all.
    ExtractLimits limits;
    // The download ends when the server sends less than a trickle for this long.
    long idleTimeoutMs = 60000;

private:
    void addLine(std::string line);
    void setStatus(std::string text);
    void barChanged();

    void stopWhenCancelled() const;
    UpdateResult cancelled(const std::string& archive);

    AppDir dir_;
    SettingsSnapshot settings_;
    UpdateObserver& observer_;
    CancelSignal cancel_;

    std::vector<std::string> log_;
    std::string status_ = "Status:";
    int percent_ = 0;
    ProgressBar bar_;
    std::int64_t expectedSize_ = kUnknownArchiveSize;
};

} // namespace veltrop
