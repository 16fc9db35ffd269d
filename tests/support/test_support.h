// Shared pieces of the tests: the test kit (a temporary folder, a filled site record,
// CR LF lines), file helpers, a scripted platform and a fixed clock.
#pragma once

#include "core/base/platform.h"
#include "core/site/site_record.h"
#include "testkit/testkit.h"

#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace veltrop::test {

// Writes bytes to a file, creating the folders on the way.
void writeBytes(const std::string& path, const std::string& bytes);
std::string readBytes(const std::string& path);
bool exists(const std::string& path);
void makeDirs(const std::string& path);
// The source tree's folder (for the bundled data and the test peers).
std::string sourceDir();
// Copies the bundled data/ folder into appDir/data.
void copyBundledData(const std::string& appDir);

// A platform whose answers are scripted and whose requests are recorded.
class FakePlatform : public Platform {
public:
    void showMessage(const std::string& text, const std::string& title = {}) override;
    std::optional<std::string> chooseSaveFile(const SaveFileChoice& choice) override;
    std::optional<std::string> chooseOpenFile(const OpenFileChoice& choice) override;
    void playSound(const std::string& path) override;
    void playInformationSound() override { ++informationSounds; }
    bool openUrl(const std::string& url) override;

    std::vector<std::string> messages;
    std::vector<std::string> titles;
    std::vector<SaveFileChoice> saveChoices;
    std::deque<std::optional<std::string>> saveAnswers; // empty: cancelled
    std::vector<OpenFileChoice> openChoices;
    std::deque<std::optional<std::string>> openAnswers; // empty: cancelled
    std::vector<std::string> sounds;
    int informationSounds = 0;
    std::vector<std::string> openedUrls;
    bool openUrlSucceeds = true;
};

class FixedClock : public Clock {
public:
    std::string date = "12/16/26";
    std::string time = "9:30:00 PM";
    std::string shortDate() const override { return date; }
    std::string longTime() const override { return time; }
};

// Runs veltrop-cli with the arguments (and XDG_CONFIG_HOME set to configHome when it is
// not empty); returns its exit code and what it printed.
struct CliResult {
    int exitCode = -1;
    std::string out;
    std::string err;
    long peakMemoryKb = 0; // the process's peak resident memory
};
// The peak resident memory of this process so far, in kilobytes.
long peakMemoryKb();
// stdinFd, when not -1, becomes the program's standard input (the test's own otherwise);
// env holds further variables (NAME, value) the program is given.
CliResult runCli(const std::vector<std::string>& args, const std::string& configHome = {},
                 const std::string& workingDir = {}, int stdinFd = -1,
                 const std::vector<std::pair<std::string, std::string>>& env = {});
// The read end of a pipe that holds text and whose write end is closed (the caller closes
// the read end).
int pipeHolding(const std::string& text);
// veltrop-cli on the application folder app, with the settings file app/settings.ini:
// "--appdir <app> --settings <app>/settings.ini" followed by args.
CliResult runCliIn(const TempDir& app, const std::vector<std::string>& args);

} // namespace veltrop::test
