// Crash safety: veltrop-cli is killed with SIGKILL at random moments while it saves or
// deletes profiles, batch lists and engine lists, changes the settings, or installs a data
// update. After every kill each store file must be its old or its new version, whole; after
// the next start every listed name must load and no temporary may be left.
//
// IndexNow runs are killed while they post a sitemap in several requests: the database
// must stay whole and keep every request the endpoint accepted before the kill.
//
// VELTROP_KILLS (default 100) sets the number of killed saves, VELTROP_UPDATE_KILLS
// (default 10) the number of killed updates, VELTROP_INDEXNOW_KILLS (default 12) the
// number of killed IndexNow runs, VELTROP_KILL_SEED the random seed.
#include "core/base/app_database.h"
#include "core/base/app_dir.h"
#include "core/base/database.h"
#include "core/base/files.h"
#include "core/base/ini_file.h"
#include "core/base/stale_files.h"
#include "core/engines/engine_lists.h"
#include "core/indexnow/post_memory.h"
#include "core/site/batch_lists.h"
#include "core/site/profile_store.h"

#include "tests/peers/engine_simulator.h"
#include "tests/support/indexnow_peer.h"
#include "tests/support/test_support.h"
#include "tests/update/zip_builder.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace veltrop {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Files = std::map<std::string, std::string>; // name -> bytes

constexpr const char* kAgreeMark = "vlxprofiles.ok";

int fromEnvironment(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::atoi(value) : fallback;
}

// Every regular file of a folder (not below it), by name.
Files filesOf(const std::string& folder) {
    Files out;
    if (!fs::is_directory(folder))
        return out;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file())
            out[entry.path().filename().string()] = test::readBytes(entry.path().string());
    return out;
}

// veltrop-cli started without waiting, its output dropped.
pid_t spawnCli(const std::vector<std::string>& args) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        std::vector<std::string> copies = args;
        std::vector<char*> argv;
        std::string program = VELTROP_CLI_PATH;
        argv.push_back(program.data());
        for (auto& a : copies)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    return pid;
}

// Runs the command to its end; how long it took.
Clock::duration runToEnd(const std::vector<std::string>& args) {
    const auto start = Clock::now();
    const pid_t pid = spawnCli(args);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return Clock::now() - start;
}

// Runs the command and kills it after delay (if it is still running then). True when the
// kill came before the command's end.
bool runAndKill(const std::vector<std::string>& args, Clock::duration delay) {
    const pid_t pid = spawnCli(args);
    std::this_thread::sleep_for(delay);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// Temporaries of the program's writes anywhere in the folder tree.
std::vector<std::string> temporariesIn(const std::string& folder) {
    std::vector<std::string> found;
    if (!fs::is_directory(folder))
        return found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (isAtomicWriteTemporary(name) || isUpdateStagingFolder(name) || name == "vleng.zip")
            found.push_back(entry.path().string());
    }
    return found;
}

class KillTest : public ::testing::Test {
protected:
    void SetUp() override {
        seed = static_cast<unsigned>(fromEnvironment("VELTROP_KILL_SEED", 12));
        random.seed(seed);
        for (auto* dir : {&app, &shadow}) {
            test::copyBundledData(dir->path());
            test::makeDirs(dir->file("sites"));
        }
    }
    std::vector<std::string> in(const test::TempDir& dir, std::vector<std::string> args) const {
        args.insert(args.begin(), {"--appdir", dir.path(), "--settings", dir.file("Veltrop.ini")});
        return args;
    }
    // The shadow copy becomes what the application folder holds now.
    void syncShadow() {
        for (const auto* folder : {"sites", "data"}) {
            fs::remove_all(shadow.file(folder));
            fs::copy(app.file(folder), shadow.file(folder), fs::copy_options::recursive);
        }
        fs::remove(shadow.file("Veltrop.ini"));
        if (fs::exists(app.file("Veltrop.ini")))
            fs::copy_file(app.file("Veltrop.ini"), shadow.file("Veltrop.ini"));
    }
    // The store files as they stand: sites/ and the settings file.
    Files storeOf(const test::TempDir& dir) const {
        Files files = filesOf(dir.file("sites"));
        if (fs::exists(dir.file("Veltrop.ini")))
            files["Veltrop.ini"] = test::readBytes(dir.file("Veltrop.ini"));
        return files;
    }
    // Files of now that are neither as before nor as after a whole run; the temporaries
    // of interrupted writes do not count (the next start removes them).
    int filesLost(const Files& before, const Files& after, const Files& now) {
        int lost = 0;
        std::set<std::string> names;
        for (const auto* files : {&before, &after, &now})
            for (const auto& [name, bytes] : *files)
                names.insert(name);
        for (const auto& name : names) {
            // The mark of the profile store's agreement is no data: a kill may leave it
            // missing (the next start then repairs the store and puts it back).
            if (isAtomicWriteTemporary(name) || name == kAgreeMark)
                continue;
            const auto b = before.find(name);
            const auto a = after.find(name);
            const auto n = now.find(name);
            const auto same = [&](Files::const_iterator x, const Files& set) {
                return (x == set.end() && n == now.end()) ||
                       (x != set.end() && n != now.end() && x->second == n->second);
            };
            if (!same(b, before) && !same(a, after)) {
                ++lost;
                ADD_FAILURE() << name << " is neither its old nor its new version";
            }
        }
        return lost;
    }
    // Listed names whose data is gone.
    int strandedNames() const {
        const AppDir dir(app.path());
        int stranded = 0;
        for (const auto& name : profileNames(dir))
            stranded += !profileExists(dir, name);
        for (const auto& name : batchListNames(dir))
            stranded += !test::exists(app.file("sites/" + name + ".vlb"));
        for (const auto& name : engineListNames(dir))
            stranded += !loadEngineList(dir, name).has_value();
        const IniFile map(app.file("sites/vlxurlsrev.vlx"));
        for (const auto& url : map.sectionNames())
            stranded += !profileExists(dir, map.readString(url, "profile"));
        return stranded;
    }

    std::vector<std::string> nextCommand() {
        static const std::vector<std::string> names = {"Acme", "Bolt", "Cog", "Dyne", "Echo"};
        const std::string& name = names[random() % names.size()];
        switch (random() % 7) {
        case 0:
        case 1:
            return {"profile", "save", name};
        case 2:
            return {"profile", "delete", name};
        case 3:
            return {"batch",
                    "save",
                    name,
                    "--site",
                    "http://" + name + ".example/",
                    "--site",
                    "http://" + std::to_string(random() % 100) + ".example/"};
        case 4:
            return {"batch", "delete", name};
        case 5:
            if (random() % 2)
                return {"engines", "delete", name};
            return {"engines",
                    "save",
                    name,
                    "--engine",
                    "Yahoo",
                    "--engine",
                    random() % 2 ? "Lycos" : "Excite"};
        default:
            return {"settings", "set", "OrvikName=Name " + std::to_string(random() % 1000),
                    "EMAILFrom=From " + std::to_string(random() % 1000)};
        }
    }

    test::TempDir app;
    test::TempDir shadow; // the same commands run to their end, giving the new versions
    std::mt19937 random;
    unsigned seed = 0;
};

TEST_F(KillTest, KilledSavesLeaveEveryFileOldOrNewAndNothingStranded) {
    const int kills = fromEnvironment("VELTROP_KILLS", 100);
    int killedMidway = 0;
    int lost = 0;
    int strandedBeforeStart = 0;
    int strandedBySaves = 0;
    int strandedAfterStart = 0;
    int unmarkedAfterStart = 0;
    int temporariesLeft = 0;
    int temporariesMade = 0;
    for (int i = 0; i < kills; ++i) {
        // The next profile save gets an address of its own.
        runToEnd(in(app, {"site", "set", "FORWARD=http://",
                          "URL=p" + std::to_string(random() % 20) + ".example/"}));
        syncShadow();
        const auto command = nextCommand();
        const Files before = storeOf(app);
        const auto took = runToEnd(in(shadow, command));
        const Files after = storeOf(shadow);
        // Anywhere from the start of the process to a little past its usual end.
        const auto delay = std::chrono::microseconds(
            random() %
            (std::chrono::duration_cast<std::chrono::microseconds>(took).count() * 5 / 4 + 1));
        killedMidway += runAndKill(in(app, command), delay);
        const Files now = storeOf(app);
        lost += filesLost(before, after, now);
        const int stranded = strandedNames();
        strandedBeforeStart += stranded;
        // A save writes its data before it lists the name; only a delete may leave a
        // listed name without its data (the next start drops it).
        if (command[1] == "save")
            strandedBySaves += stranded;
        temporariesMade += static_cast<int>(temporariesIn(app.path()).size());
        runToEnd(in(app, {"start"}));
        strandedAfterStart += strandedNames();
        // Once started, a profile store is marked as agreeing, so the start after needs
        // to read none of it.
        if (test::exists(app.file("sites/vlxplist.vlx")))
            unmarkedAfterStart += !test::exists(app.file(std::string("sites/") + kAgreeMark));
        temporariesLeft += static_cast<int>(temporariesIn(app.path()).size());
    }
    std::cout << "[ figures  ] seed " << seed << ": " << kills << " saves killed (" << killedMidway
              << " before their end), " << lost << " files lost, " << strandedBeforeStart
              << " names stranded before the next start (" << strandedBySaves << " by saves), "
              << strandedAfterStart << " after it, " << temporariesMade
              << " temporaries left by the kills, " << temporariesLeft << " after the next start\n";
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(strandedBySaves, 0);
    EXPECT_EQ(strandedAfterStart, 0);
    EXPECT_EQ(unmarkedAfterStart, 0);
    EXPECT_EQ(temporariesLeft, 0);
    EXPECT_GT(killedMidway, 0);
}

TEST_F(KillTest, KilledUpdatesLeaveEveryDataFileOldOrNewAndNoLeftovers) {
    const int kills = fromEnvironment("VELTROP_UPDATE_KILLS", 10);
    test::EngineSimulator server;
    // A few hundred kilobytes over a dozen files, so that a kill can fall in the middle of
    // the download, the extraction or the moves into data/.
    std::vector<test::ZipEntry> entries;
    entries.reserve(13);
    for (int f = 0; f < 12; ++f)
        entries.push_back({"Engine" + std::to_string(f) + ".vlx", test::noise(40000 + f)});
    entries.push_back({"sites.vlx", "Engine0\r\nEngine1\r\n"});
    const std::string archive = test::zipBytes(entries);
    server.setRawAnswer(
        "/vleng.zip", test::EngineSimulator::rawResponse(
                          "200 OK", {{"Content-Length", std::to_string(archive.size())}}, archive));
    const auto settings = [&](const test::TempDir& dir) {
        runToEnd(in(dir, {"settings", "set", "UpdateURL=" + server.url("/vleng.zip")}));
    };
    settings(app);
    int killedMidway = 0;
    int lost = 0;
    int leftovers = 0;
    int leftBehind = 0;
    for (int i = 0; i < kills; ++i) {
        // Half of the runs start from the old data files, half from the new ones.
        if (i % 2 == 0)
            test::copyBundledData(app.path());
        syncShadow();
        const Files before = filesOf(app.file("data"));
        const auto took = runToEnd(in(shadow, {"update"}));
        const Files after = filesOf(shadow.file("data"));
        const auto delay = std::chrono::microseconds(
            random() % (std::chrono::duration_cast<std::chrono::microseconds>(took).count() + 1));
        killedMidway += runAndKill(in(app, {"update"}), delay);
        lost += filesLost(before, after, filesOf(app.file("data")));
        leftBehind += static_cast<int>(temporariesIn(app.path()).size());
        runToEnd(in(app, {"start"}));
        leftovers += static_cast<int>(temporariesIn(app.path()).size());
    }
    std::cout << "[ figures  ] seed " << seed << ": " << kills << " updates killed ("
              << killedMidway << " before their end), " << lost << " data files lost, "
              << leftBehind << " leftovers after the kills, " << leftovers
              << " after the next start\n";
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(leftovers, 0);
    EXPECT_GT(killedMidway, 0);
}

// veltrop-cli posts a sitemap of 40,000 URLs (four requests of 10,000) to a slow IndexNow
// endpoint and is killed at moments spread evenly over its run, each time with an empty
// memory. A run records each accepted request before it sends the next, so after a kill
// the database must pass its integrity check, hold whole requests only, the first ones,
// and every request the endpoint received but the last (whose answer the kill may have
// cut off); the next run must post exactly what is not remembered.
TEST_F(KillTest, KilledIndexNowRunsLoseNoAcceptedPost) {
    const int kills = fromEnvironment("VELTROP_INDEXNOW_KILLS", 12);
    constexpr std::size_t kBatch = 10000;
    constexpr std::size_t kBatches = 4;
    test::IndexNowPeer peer;
    peer.setDelay(0.1);
    const std::string key = "0123456789abcdef";
    runToEnd(in(app, {"settings", "set", "IndexNow.IndexNow=" + peer.endpoint()}));
    runToEnd(in(app, {"site", "set", "FORWARD=http://", "URL=" + peer.url("/").substr(7)}));
    runToEnd(in(app, {"indexnow", "key", "set", key}));
    const auto urlOf = [&](std::size_t i) { return peer.url("/page/" + std::to_string(i)); };
    std::string xml = "<urlset>";
    for (std::size_t i = 0; i < kBatch * kBatches; ++i)
        xml += "<url><loc>" + urlOf(i) + "</loc></url>";
    test::writeBytes(app.file("sitemap.xml"), xml + "</urlset>");
    const auto command = in(app, {"submit", "--site", peer.url("/"), "--engine", "IndexNow",
                                  "--sitemap", app.file("sitemap.xml")});
    const AppDir dir(app.path());
    const std::string database = dir.path(kDatabaseFile);
    const auto forget = [&] {
        for (const auto* suffix : {"", "-wal", "-shm"})
            fs::remove(database + suffix);
    };
    // The requests the endpoint received while the command ran (it records a request
    // before it waits, then answers).
    const auto requestsDuring = [&](const auto& run) {
        const std::size_t before = peer.requestCount();
        run();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return peer.requestCount() - before;
    };
    // Whole requests remembered, counted from the first; -1 when the memory holds part of
    // a request or another than the first ones.
    const auto requestsRemembered = [&] {
        const PostMemory memory(dir);
        const std::size_t size = memory.size();
        if (size % kBatch != 0)
            return -1;
        const auto posts = memory.postsTo(peer.endpoint());
        for (std::size_t b = 0; b < kBatches; ++b)
            for (const std::size_t i :
                 {b * kBatch, b * kBatch + kBatch / 2, b * kBatch + kBatch - 1})
                if (posts.lastPosted(urlOf(i)).has_value() != (b < size / kBatch))
                    return -1;
        return static_cast<int>(size / kBatch);
    };

    forget();
    Clock::duration took{};
    ASSERT_EQ(requestsDuring([&] { took = runToEnd(command); }), kBatches);
    ASSERT_EQ(requestsRemembered(), static_cast<int>(kBatches));

    int killedMidway = 0;
    int killedWithRequestsSent = 0;
    int torn = 0;
    int lost = 0;
    int resentWrongly = 0;
    for (int i = 0; i < kills; ++i) {
        forget();
        const auto delay = took * (i + 1) / (kills + 1);
        bool killed = false;
        const std::size_t sent = requestsDuring([&] { killed = runAndKill(command, delay); });
        killedMidway += killed;
        killedWithRequestsSent += killed && sent > 0;
        {
            const Database db(database, appSchemaSteps());
            Statement check = db.prepare("PRAGMA integrity_check");
            const bool whole = check.step() && check.text(0) == "ok";
            torn += !whole;
            EXPECT_TRUE(whole) << "kill " << i << " after " << sent << " requests";
        }
        const int remembered = requestsRemembered();
        // Every request but the one in flight (answered or not) is remembered.
        const bool kept = remembered >= 0 && static_cast<std::size_t>(remembered) <= sent &&
                          static_cast<std::size_t>(remembered) + 1 >= sent;
        lost += !kept;
        EXPECT_TRUE(kept) << "kill " << i << ": " << sent << " requests sent, " << remembered
                          << " remembered";
        if (remembered < 0)
            continue;
        const std::size_t resent = requestsDuring([&] { runToEnd(command); });
        const bool right = resent == kBatches - static_cast<std::size_t>(remembered) &&
                           requestsRemembered() == static_cast<int>(kBatches);
        resentWrongly += !right;
        EXPECT_TRUE(right) << "kill " << i << ": " << remembered << " remembered, " << resent
                           << " requests sent by the next run";
    }
    std::cout << "[ figures  ] " << kills << " IndexNow runs killed (" << killedMidway
              << " before their end, " << killedWithRequestsSent << " after sending), " << torn
              << " databases torn, " << lost << " with an accepted request lost, " << resentWrongly
              << " next runs that sent other than the rest\n";
    EXPECT_GT(killedWithRequestsSent, 0);
}

} // namespace
} // namespace veltrop
