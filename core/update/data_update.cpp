/*
 * Downloads the update archive to a file, extracts it into the data folder, deletes the archive
 * and, on success, writes the log. The class serves as the request's events (connected, header,
 * transfer, disconnected) and as the extraction's observer. Both phases share the log, status,
 * percentage, bar and expected size, and every change is passed on to the observer. Cancelling
 * reaches the download through the request's signal. It reaches the extraction through
 * stopWhenCancelled, which throws out of the extraction's events into start.
 */
#include "core/update/data_update.h"

#include "core/base/files.h"
#include "core/base/stale_files.h"
#include "core/base/text.h"
#include "core/engines/catalogue.h"
#include "core/submit/http_client.h"

#include <algorithm>

namespace veltrop {

void ProgressBar::setPosition(std::int64_t value) {
    // The upper bound is raised to min when max lies below it, which keeps clamp's bounds in
    // order: with min 1 and max 0, the position becomes 1.
    position = std::clamp(value, min, std::max(min, max));
}

void ProgressBar::reset(std::int64_t newMin, std::int64_t newMax) {
    min = newMin;
    max = newMax;
    step = 1;
    position = newMin;
}

namespace {
// Thrown from the extraction's events to end it when the update is cancelled; the
// extraction then leaves the target folder as it was.
struct ExtractionCancelled {};
} // namespace

DataUpdate::DataUpdate(AppDir dir, SettingsSnapshot settings, UpdateObserver& observer)
    : dir_(std::move(dir)), settings_(std::move(settings)), observer_(observer) {}

// Caught in start, which then returns Cancelled; the extraction itself does not know this type.
void DataUpdate::stopWhenCancelled() const {
    if (cancel_.cancelled())
        throw ExtractionCancelled{};
}

void DataUpdate::addLine(std::string line) {
    log_.push_back(std::move(line));
    observer_.logLineAdded(log_.back());
}

void DataUpdate::setStatus(std::string text) {
    status_ = std::move(text);
    observer_.statusChanged(status_);
}

void DataUpdate::barChanged() {
    observer_.progressChanged(bar_);
}

void DataUpdate::connected(int, const std::string& description) {
    addLine("Connected: " + description);
}

void DataUpdate::header(const std::string& field, const std::string& value) {
    addLine("Header: " + field + ":" + value);
    if (iequals(field, "CONTENT-LENGTH")) {
        // A length that is not a whole number leaves the expected size as it was.
        if (const auto size = parseInt32(value))
            expectedSize_ = *size;
    }
    // Every header, not only the length, resets the bar's top; without a Content-Length it stays
    // kUnknownArchiveSize. Re-clamping pulls the position into the new range.
    bar_.max = expectedSize_;
    bar_.setPosition(bar_.position);
    barChanged();
}

void DataUpdate::transfer(std::uint64_t bytesSoFar) {
    const std::string line = std::to_string(bytesSoFar) + " bytes written";
    // The byte count is kept on one line by overwriting whatever line is last.
    if (log_.empty()) {
        addLine(line);
    } else {
        log_.back() = line;
        observer_.logLastLineReplaced(line);
    }
    // The cap keeps n * 100 below from overflowing. For example, 500000 bytes of 2000000 announced
    // gives a share of 25.
    const auto n = static_cast<std::int64_t>(std::min<std::uint64_t>(bytesSoFar, INT64_MAX / 100));
    bar_.setPosition(n);
    barChanged();
    setStatus("Received " + std::to_string(n / 1024) + "K of " +
              std::to_string(expectedSize_ / 1024) + "K");
    // A size of 0 or less, or more bytes than announced, cannot give a sensible share.
    const std::int64_t share = expectedSize_ > 0 ? n * 100 / expectedSize_ : 0;
    // More bytes than announced give a share above 100, held at 100 here.
    percent_ = static_cast<int>(std::clamp<std::int64_t>(share, 0, 100));
    observer_.percentChanged(percent_);
}

void DataUpdate::disconnected(int, const std::string& description) {
    addLine("Disconnected: " + description);
}

void DataUpdate::fileStarted(std::uint64_t size) {
    stopWhenCancelled();
    bar_.reset(1, 10);
    // The bar runs from 1 to the file's count of whole extraction steps, at least 1. For example,
    // a file of 3.5 steps gives a maximum of 3.
    const std::uint64_t steps = size / kExtractStepBytes;
    bar_.max =
        steps <= 1 ? 1 : static_cast<std::int64_t>(std::min<std::uint64_t>(steps, INT64_MAX));
    bar_.setPosition(bar_.position);
    if (size < kExtractStepBytes)
        bar_.stepIt();
    barChanged();
}

void DataUpdate::progressStep() {
    stopWhenCancelled();
    // A file with more steps than counted leaves the bar full without further notices.
    if (bar_.position < bar_.max) {
        bar_.stepIt();
        barChanged();
    }
}

void DataUpdate::batchEnded() {
    stopWhenCancelled();
    bar_.reset(1, 10);
    barChanged();
}

void DataUpdate::message(int code, const std::string& text) {
    addLine(text);
    setStatus(text);
    bar_.stepIt();
    barChanged();
    // Only a positive code opens a message box; start passes 1 for a refused archive.
    if (code > 0)
        observer_.showMessage("Error Msg from DLL: " + text);
}

void DataUpdate::directoryUpdated() {
    addLine("Dir Update");
}

// Failing to delete is ignored, so the result is always Cancelled.
UpdateResult DataUpdate::cancelled(const std::string& archive) {
    // The archive of a cancelled update is left behind no more than a finished one's.
    try {
        removeFileIfExists(archive);
    } catch (const IoError&) {
    }
    return {UpdateOutcome::Cancelled, "The update was cancelled"};
}

UpdateResult DataUpdate::start(HttpClient& client) {
    log_.clear();
    observer_.logCleared();
    addLine("Starting Update");
    // This reset keeps a size announced by an earlier start from being reused when no
    // Content-Length comes.
    expectedSize_ = kUnknownArchiveSize;
    percent_ = 0;
    observer_.percentChanged(percent_);

    const std::string archive = dir_.path(layout::kArchive);
    HttpRequest request;
    request.url = settings_->endpoints.updateUrl;
    request.localFile = archive;
    request.userAgent = "Veltrop";
    request.proxyServer = settings_->proxyServer;
    request.proxyPort = settings_->proxyPortNumber();
    request.extraCertificates = settings_->webCertificateFiles();
    request.maxKeptBytes = 0; // the body goes to the file only
    request.cancel = &cancel_;
    request.idleTimeoutMs = idleTimeoutMs;
    // The download ends with an error once the body passes what the extraction would accept in
    // all.
    request.maxBodyBytes = limits.maxTotalBytes;
    request.decodeBody = true;
    // What an update killed earlier left behind goes first.
    removeStaleArchive(dir_);
    // The cleanup runs before anything is downloaded, so leftovers cannot mix with the new
    // archive.
    removeStaleEntries(dir_.path(layout::kDataDir), {}, true, processStartTime());

    setStatus("Logging in to Norvane Server");
    addLine("About to Get file");
    HttpEvents events;
    events.connected = [this](int code, const std::string& d) { connected(code, d); };
    events.header = [this](const std::string& f, const std::string& v) { header(f, v); };
    events.transfer = [this](std::uint64_t n, std::string_view) { transfer(n); };
    events.disconnected = [this](int code, const std::string& d) { disconnected(code, d); };
    try {
        client.perform(request, events);
    } catch (const HttpError& e) {
        // A cancelled download also ends in HttpError; checking the signal first reports Cancelled
        // without a message box.
        if (cancel_.cancelled())
            return cancelled(archive);
        observer_.showMessage(e.what());
        return {UpdateOutcome::DownloadFailed, e.what()};
    }
    addLine("Got File");
    // Zero is clamped to the bar's current minimum.
    bar_.setPosition(0);
    barChanged();
    addLine("About to Unzip");
    setStatus("Unzipping Data Files...");

    if (!fileExists(archive))
        return {UpdateOutcome::NoArchive, "No archive was received"};

    std::string refused;
    try {
        // A refused archive is logged and shown, then still deleted below before ExtractionFailed
        // is returned.
        extractFlat(archive, dir_.path(layout::kDataDir), *this, limits);
    } catch (const ExtractError& e) {
        refused = e.what();
        message(1, refused);
    } catch (const ExtractionCancelled&) {
        return cancelled(archive);
    }

    setStatus("Deleting Archive...");
    try {
        removeFileIfExists(archive);
    } catch (const IoError& e) {
        observer_.showMessage(e.what());
    }

    if (!refused.empty()) {
        std::string failure = "Data files were not updated: " + refused;
        setStatus(failure);
        return {UpdateOutcome::ExtractionFailed, std::move(failure)};
    }

    setStatus("Data Update Complete");
    try {
        // update.log is written only on this success path.
        writeListFile(dir_.path(layout::kUpdateLog), log_);
    } catch (const IoError& e) {
        observer_.showMessage(e.what());
    }
    observer_.showMessage("Data File Update Complete");
    return {};
}

} // namespace veltrop
