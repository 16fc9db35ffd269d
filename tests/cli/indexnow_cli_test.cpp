// veltrop-cli indexnow key …, submit --sitemap, and an e-mail report through a submission
// server whose password the program never writes down.
#include "core/base/app_dir.h"
#include "core/base/ini_file.h"
#include "core/indexnow/indexnow.h"
#include "core/indexnow/post_memory.h"
#include "core/reports/mail_password.h"
#include "core/site/site_record.h"
#include "tests/peers/engine_simulator.h"
#include "tests/support/indexnow_peer.h"
#include "tests/support/private_keyring.h"
#include "tests/support/smtp_peer.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sys/wait.h>
#include <thread>

namespace veltrop {
namespace {

// Every regular file under root whose bytes hold needle.
std::vector<std::string> filesHolding(const std::string& root, const std::string& needle) {
    // Walks root recursively and reads each regular file whole, so a needle anywhere in a file
    // counts; the result is empty when no file holds it, which is what the mail-report checks
    // compare against. std::filesystem throws if root cannot be opened.
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.is_regular_file() &&
            test::readBytes(entry.path().string()).find(needle) != std::string::npos)
            found.push_back(entry.path().string());
    return found;
}

// Each test gets three temporary folders (application, settings, current folder), an AppDir over
// the application folder and an IndexNow peer; the constructor gives every test an IndexNow
// definition and a current site on the peer.
class IndexNowCli : public ::testing::Test {
protected:
    // dir is built from app.path() in the initializer list, which is safe only because app is
    // declared before dir; reordering the members would hand dir a folder not yet made.
    IndexNowCli() : dir(app.path()) {
        test::makeDirs(app.file("sites"));
        // The definition's ACTION is a public endpoint; the settings line below replaces it with
        // the peer's endpoint, so every IndexNow post of these tests lands on the peer.
        test::writeBytes(
            app.file("data/IndexNow.vlx"),
            test::crlf({"[SITE]", "KIND=IndexNow", "ACTION=https://api.indexnow.org/indexnow",
                        "METHOD=POST", "URL=https://www.indexnow.org/"}));
        // Goes through the command line itself, so a refused setting fails the fixture at
        // construction.
        settings({"IndexNow.IndexNow=" + peer.endpoint(), "HTTPTimeOut=20"});
        // The current site is the peer's own web site.
        test::writeBytes(app.file("sites/last.vlx"),
                         test::crlf({"[LastSaved]", "FORWARD=" + peer.url("").substr(0, 7),
                                     "URL=" + peer.url("/").substr(7)}));
    }
    // Prepends the fixture's application folder and settings file to every call, so each command
    // sees the same folders; the settings folder and work are passed to runCli, work being the
    // current folder the later checks read.
    test::CliResult cli(std::vector<std::string> rest) {
        std::vector<std::string> all = {"--appdir", app.path(), "--settings",
                                        config.file("Veltrop.ini")};
        all.insert(all.end(), rest.begin(), rest.end());
        return test::runCli(all, config.path(), work.path());
    }
    // The ASSERT here ends only this helper on failure, not the calling test, so callers keep
    // running after a refused setting.
    void settings(std::vector<std::string> assignments) {
        assignments.insert(assignments.begin(), {"settings", "set"});
        ASSERT_EQ(cli(assignments).exitCode, 0);
    }

    // A submission to an ordinary engine with an automatic mail report through smtp, which
    // wants the login webmaster / password: the mail goes out, and the password shows in no
    // output and in no file of the application, settings or current folder.
    void submitWithMailReport(const test::SmtpPeer& smtp, const std::string& password) {
        // A form engine with one field, posted to the simulator, so the run has something ordinary
        // to report by mail.
        test::EngineSimulator sim;
        test::writeBytes(app.file("data/Classic.vlx"),
                         test::crlf({"[SITE]", "ACTION=" + sim.url("/add"), "METHOD=POST",
                                     "URL=http://home.example/", "[Fields]", "URL=u"}));
        // Seeding the error log and making the reports folder lets the run write there, so the
        // password search below also covers what it writes in those places.
        test::writeBytes(work.file("error.log"), "Veltrop Error Log...\r\n");
        test::makeDirs(app.file("reports"));
        // --email makes the run send its report to that address through the SMTP server set by the
        // caller.
        const auto r = cli({"submit", "--engine", "Classic", "--site", peer.url("/"), "--email",
                            "owner@site.test"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // The peer records one entry per login; a single "webmaster ok" means exactly one login
        // with the expected user succeeded.
        EXPECT_EQ(smtp.logins(), std::vector<std::string>{"webmaster ok"});
        EXPECT_EQ(smtp.messages().size(), 1u);
        // The password must appear in neither standard output nor standard error of the run.
        EXPECT_EQ(r.out.find(password), std::string::npos);
        EXPECT_EQ(r.err.find(password), std::string::npos);
        // The secrets folder, if any, is not among these roots, so a password kept only there
        // passes.
        for (const auto* root : {&app, &config, &work})
            EXPECT_EQ(filesHolding(root->path(), password), std::vector<std::string>{});
    }

    // "veltrop-cli settings password" with password on its standard input.
    test::CliResult storePassword(const std::string& password) {
        // A shell pipeline feeds the password plus a newline on standard input, as a user typing
        // it would; VELTROP_CLI_PATH is a string literal joined at compile time, and standard
        // error goes to store.err in the current folder.
        const std::string command = "printf '%s\\n' '" + password +
                                    "' | '" VELTROP_CLI_PATH "' --appdir '" + app.path() +
                                    "' --settings '" + config.file("Veltrop.ini") +
                                    "' settings password 2>'" + work.file("store.err") + "'";
        // std::system returns a wait status, not the exit code, so it is decoded below.
        const int status = std::system(command.c_str());
        test::CliResult r;
        // A child killed by a signal has no exit code and is reported as -1.
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // Only err is filled; out stays empty since standard output is not captured.
        r.err = test::readBytes(work.file("store.err"));
        return r;
    }

    // Declaration order fixes construction order: app, config and work exist before dir and peer.
    test::TempDir app, config, work;
    AppDir dir;
    test::IndexNowPeer peer;
};

// One flow in order: a refused run without a key, key generation, a failing then passing check, a
// first post, a remembered second run, a forced run and an unreadable sitemap.
TEST_F(IndexNowCli, KeyGenerateWriteCheckAndSubmitFromASitemap) {
    // No key yet: a sitemap run stops before it starts.
    test::writeBytes(work.file("sitemap.xml"), "<urlset><url><loc>" + peer.url("/a") +
                                                   "</loc></url><url><loc>" + peer.url("/b") +
                                                   "</loc></url></urlset>");
    auto r = cli({"submit", "--site", peer.url("/"), "--engine", "IndexNow", "--sitemap",
                  work.file("sitemap.xml")});
    // Exit 1 and no request on the peer show the missing key stops the run before anything is
    // sent.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("has no IndexNow key"), std::string::npos) << r.err;
    EXPECT_TRUE(peer.requests().empty());

    r = cli({"indexnow", "key", "generate"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // generate prints the key followed by one newline character, which is cut off here.
    const std::string key = r.out.substr(0, r.out.size() - 1);
    // The generated key is stored with the current site under INDEXNOWKEY.
    EXPECT_EQ(IniFile(app.file("sites/last.vlx")).readString("LastSaved", "INDEXNOWKEY"), key);

    r = cli({"indexnow", "key", "check"});
    EXPECT_EQ(r.exitCode, 1);
    // The peer serves no key file yet, so the fetch fails with 404.
    EXPECT_NE(r.out.find("could not be fetched (151: 404"), std::string::npos) << r.out;

    ASSERT_EQ(cli({"indexnow", "key", "write", work.file("key.txt")}).exitCode, 0);
    // The written file is served at /<key>.txt on the peer, the default location at the site's
    // root.
    peer.putFile(key + ".txt", test::readBytes(work.file("key.txt")));
    r = cli({"indexnow", "key", "check"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("holds the key."), std::string::npos);

    // A key with a space is refused with exit 1.
    EXPECT_EQ(cli({"indexnow", "key", "set", "bad key"}).exitCode, 1);

    r = cli({"submit", "--site", peer.url("/"), "--engine", "IndexNow", "--sitemap",
             work.file("sitemap.xml")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(peer.requests().size(), 1u);
    // The body lists the sitemap's URLs in file order, with the host taken from the site's URL.
    EXPECT_EQ(peer.requests()[0].body, R"({"host":"127.0.0.1","key":")" + key +
                                           R"(","urlList":[")" + peer.url("/a") + R"(",")" +
                                           peer.url("/b") + R"("]})");
    // Outcome lines are tab-separated: outcome, site, engine, message.
    EXPECT_NE(r.out.find("posted\t" + peer.url("/") + "\tIndexNow\t2 URLs posted"),
              std::string::npos)
        << r.out;

    // Again: nothing is sent unless forced.
    r = cli({"submit", "--site", peer.url("/"), "--engine", "IndexNow", "--sitemap",
             work.file("sitemap.xml")});
    // The run remembers posted URLs, so the same sitemap sends nothing and the peer count stays at
    // 1.
    EXPECT_EQ(peer.requests().size(), 1u);
    EXPECT_NE(r.out.find("skipped\t" + peer.url("/") + "\tIndexNow\tNothing sent: 2 URLs"),
              std::string::npos)
        << r.out;
    r = cli({"submit", "--site", peer.url("/"), "--engine", "IndexNow", "--sitemap",
             work.file("sitemap.xml"), "--force"});
    // --force bypasses that memory and posts the same URLs again.
    EXPECT_EQ(peer.requests().size(), 2u);

    r = cli({"submit", "--site", peer.url("/"), "--engine", "IndexNow", "--sitemap",
             work.file("missing.xml")});
    // An unreadable sitemap fails only the engine, not the run, so the exit code stays 0.
    EXPECT_EQ(r.exitCode, 0) << r.err; // the run completed; the engine failed
    EXPECT_NE(r.err.find("The sitemap " + work.file("missing.xml") + " cannot be read"),
              std::string::npos)
        << r.err;
}

// The cases run in order against one stored value: a refused location must leave whatever the last
// accepted case stored, e.g. after the second case the stored location is still the peer's /k.txt.
TEST_F(IndexNowCli, AKeyLocationIsAFullUrlOnTheSitesHost) {
    // Reads the location back from the current site's record on each call, so it reflects what the
    // command wrote.
    const auto storedLocation = [&] {
        return IniFile(app.file("sites/last.vlx"))
            .readString("LastSaved", std::string(kIndexNowKeyLocationKey));
    };
    const struct {
        std::string location;
        std::string says; // on standard error; empty: accepted and stored
    } cases[] = {
        {peer.url("/k.txt"), ""},
        {"http://other.example/k.txt", "is on the host other.example, not on the site's host"},
        {"/k.txt", "is not an absolute http or https URL"},
        {"ftp://127.0.0.1/k.txt", "is not an absolute http or https URL"},
        {peer.url("/keys/k.txt"), ""},
        {"", ""}, // none: the key file at the root
    };
    // Starts empty, the value before any location was set.
    std::string stored;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        const auto r =
            cli({"indexnow", "key", "set", "0123456789abcdef", "--location", c.location});
        if (c.says.empty()) {
            EXPECT_EQ(r.exitCode, 0) << r.err;
            // An empty location is accepted too and stores an empty value, meaning the key file at
            // the root.
            stored = c.location;
        } else {
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        }
        // A refused location leaves the one set before.
        EXPECT_EQ(storedLocation(), stored);
    }
}

// A key file under /blog/ covers only URLs under /blog/; the second, forced run gets a 422 and the
// message must name the key location.
TEST_F(IndexNowCli, AKeyInASubFolderPostsOnlyItsFolderAndA422NamesIt) {
    const std::string location = peer.url("/blog/0123456789abcdef.txt");
    ASSERT_EQ(cli({"indexnow", "key", "set", "0123456789abcdef", "--location", location}).exitCode,
              0);
    // The peer answers requests in order with these codes.
    peer.setAnswers({"200", "422"}); // the first run's request, then the second's
    test::writeBytes(work.file("sitemap.xml"), "<urlset><url><loc>" + peer.url("/blog/a") +
                                                   "</loc></url><url><loc>" + peer.url("/shop/b") +
                                                   "</loc></url><url><loc>" + peer.url("/blog/c") +
                                                   "</loc></url></urlset>");
    auto r = cli({"submit", "--site", peer.url("/"), "--engine", "IndexNow", "--sitemap",
                  work.file("sitemap.xml")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(peer.requests().size(), 1u);
    EXPECT_NE(peer.requests()[0].body.find(peer.url("/blog/a")), std::string::npos);
    EXPECT_NE(peer.requests()[0].body.find(peer.url("/blog/c")), std::string::npos);
    // /shop/b lies outside the key's folder, so it must not reach the body.
    EXPECT_EQ(peer.requests()[0].body.find("/shop/"), std::string::npos) << peer.requests()[0].body;
    EXPECT_NE(r.out.find("2 URLs posted; 1 left out, outside the folder of the key location"),
              std::string::npos)
        << r.out;

    // --force is needed because the first run remembered both /blog/ URLs.
    r = cli({"submit", "--site", peer.url("/"), "--engine", "IndexNow", "--sitemap",
             work.file("sitemap.xml"), "--force"});
    ASSERT_EQ(peer.requests().size(), 2u);
    // The 422 may be reported on either stream, so both are searched.
    EXPECT_NE((r.out + r.err).find("IndexNow 422"), std::string::npos) << r.out << r.err;
    EXPECT_NE((r.out + r.err).find("the key file at the key location " + location),
              std::string::npos)
        << r.out << r.err;
}

// A sitemap written in ISO-8859-1 goes out in UTF-8 to an endpoint that checks every field,
// and its URL with a backslash where browsers end the host is left out and listed.
TEST_F(IndexNowCli, ALatin1SitemapPostsUtf8AndLeavesOutABackslashedHost) {
    // No --location, so the key file is looked up at the site's root, where it is put below.
    ASSERT_EQ(cli({"indexnow", "key", "set", "0123456789abcdef"}).exitCode, 0);
    peer.setStrict();
    peer.putFile("0123456789abcdef.txt", "0123456789abcdef");
    // The XML declaration names ISO-8859-1, so the byte 0xE9 is é and must be re-encoded as the
    // two UTF-8 bytes C3 A9 in the body.
    test::writeBytes(work.file("sitemap.xml"),
                     "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><urlset><url><loc>" +
                         peer.url("/caf\xe9") + "</loc></url><url><loc>" + peer.url("/b") +
                         "</loc></url><url><loc>http://evil.example\\@127.0.0.1/</loc></url>"
                         "</urlset>");
    // The error log is reset so the check at the end sees only this run's entries.
    test::writeBytes(work.file("error.log"), "Veltrop Error Log...\r\n");
    const auto r = cli({"submit", "--site", peer.url("/"), "--engine", "IndexNow", "--sitemap",
                        work.file("sitemap.xml")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(peer.requests().size(), 1u);
    EXPECT_EQ(peer.requests()[0].verdict, "200");
    EXPECT_EQ(peer.requests()[0].body,
              R"({"host":"127.0.0.1","key":"0123456789abcdef","urlList":[")" +
                  peer.url("/caf\xc3\xa9") + R"(",")" + peer.url("/b") + R"("]})");
    EXPECT_NE(r.out.find("2 URLs posted; 1 left out, with a backslash before its path"),
              std::string::npos)
        << r.out;
    // Left-out URLs are logged with CRLF line ends, one per line with its reason.
    EXPECT_NE(test::readBytes(work.file("error.log"))
                  .find("IndexNow URLs Left Out: IndexNow\r\nhttp://evil.example\\@127.0.0.1/ - "
                        "with a backslash before its path"),
              std::string::npos)
        << test::readBytes(work.file("error.log"));
}

// A --sitemap that cannot be read fails the IndexNow engine alone: the form engines of the
// run are posted, and the failure is in the outcomes, the counts and the error log.
TEST_F(IndexNowCli, AnUnreadableSitemapFailsOnlyTheIndexNowEngine) {
    // Two form engines on the simulator run alongside IndexNow, so the cases can show they are
    // still posted when the sitemap fails.
    test::EngineSimulator sim;
    for (const std::string name : {"Alpha", "Beta"})
        test::writeBytes(app.file("data/" + name + ".vlx"),
                         test::crlf({"[SITE]", "ACTION=" + sim.url("/" + name), "METHOD=POST",
                                     "URL=http://home.example/", "[Fields]", "URL=u"}));
    ASSERT_EQ(cli({"indexnow", "key", "set", "0123456789abcdef"}).exitCode, 0);
    const std::string site = peer.url("/");
    // Every call posts IndexNow, Alpha and Beta in one run with the given sitemap.
    const auto submit = [&](const std::string& sitemap) {
        return cli({"submit", "--site", site, "--engine", "IndexNow", "--engine", "Alpha",
                    "--engine", "Beta", "--sitemap", sitemap});
    };

    // A sitemap of one URL is read by the run.
    test::writeBytes(work.file("one.xml"),
                     "<urlset><url><loc>" + peer.url("/a") + "</loc></url></urlset>");
    auto r = submit(work.file("one.xml"));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The run reports the URL count on standard error; one URL uses the singular.
    EXPECT_NE(r.err.find("1 URL in the sitemap\n"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("posted\t" + site + "\tIndexNow\t1 URL posted\n"), std::string::npos)
        << r.out;
    EXPECT_EQ(peer.requests().size(), 1u);

    // A readable file that is not a sitemap, for the third case.
    test::writeBytes(work.file("page.html"), "<html><body>Not a sitemap</body></html>");
    const struct {
        std::string what;
        std::string source;
        // For "not a sitemap" only a space is required after the source, so the exact wording of
        // that reason is left open.
        std::string says; // after "The sitemap <source>"
    } cases[] = {
        {"missing file", work.file("missing.xml"), " cannot be read"},
        {"unreachable URL", "http://127.0.0.1:9/sitemap.xml", " could not be fetched"},
        {"not a sitemap", work.file("page.html"), " "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh log per case keeps an earlier case's entry from satisfying this one.
        test::writeBytes(work.file("error.log"), "Veltrop Error Log...\r\n");
        const auto simBefore = sim.requestCount();
        r = submit(c.source);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err.find("ended early"), std::string::npos) << r.err;
        // Both form engines post in every case, so the simulator sees exactly two new requests.
        EXPECT_EQ(sim.requestCount() - simBefore, 2u);
        // The failed sitemap sends nothing, so the peer still holds only the first run's request.
        EXPECT_EQ(peer.requests().size(), 1u);
        const std::string failed =
            "failed\t" + site + "\tIndexNow\tThe sitemap " + c.source + c.says;
        const auto at = r.out.find(failed);
        ASSERT_NE(at, std::string::npos) << r.out;
        // Cuts the failed line up to its newline, then the message from "The sitemap" to the
        // line's end, skipping the tab: "failed\tS\tIndexNow\tThe sitemap X cannot be read" gives
        // "The sitemap X cannot be read". The same text must appear on standard error and in the
        // log.
        const std::string line = r.out.substr(at, r.out.find('\n', at) - at);
        const std::string message = line.substr(line.find("\tThe sitemap ") + 1);
        EXPECT_NE(r.out.find("posted\t" + site + "\tAlpha\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("posted\t" + site + "\tBeta\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("2 posted, 1 failed, 0 skipped, 0 timed out; run completed"),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
        const std::string log = test::readBytes(work.file("error.log"));
        // The log line has this prefix and ends with the engine name and a CRLF.
        EXPECT_NE(log.find("Error   : " + message + " Site Name: IndexNow\r\n"), std::string::npos)
            << log;
    }
}

// The key set last for a site is the one its runs send, though a profile of the site was
// saved with the key before: set by hand or generated, it goes to the endpoint, stays in
// the current site after the run and after a load of that profile, and a profile of
// another site keeps its own key.
TEST_F(IndexNowCli, TheKeySetLastIsSentWhateverKeyTheSitesProfileWasSavedWith) {
    // Rewrites the current site to the peer's URL at path, dropping any key stored there before.
    const auto currentSite = [&](const std::string& path) {
        test::writeBytes(app.file("sites/last.vlx"),
                         test::crlf({"[LastSaved]", "FORWARD=" + peer.url("").substr(0, 7),
                                     "URL=" + peer.url(path).substr(7)}));
    };
    const auto lastKey = [&] {
        return IniFile(app.file("sites/last.vlx")).readString("LastSaved", "INDEXNOWKEY");
    };
    // The key= value of a GET to the endpoint.
    const auto sentKey = [](const test::IndexNowPeer::Request& request) {
        const auto at = request.target.find("key=");
        if (at == std::string::npos)
            return std::string("(none)");
        // Reads from just after "key=" to the next '&', or to the end when there is none (npos
        // minus the offset clamps substr): "?url=u&key=abc" gives "abc".
        return request.target.substr(at + 4, request.target.find('&', at) - at - 4);
    };
    const struct {
        const char* name;
        std::vector<std::string> command; // prints the key when it makes one
        std::string key;
    } cases[] = {
        {"set", {"indexnow", "key", "set", "set-key-after-the-save"}, "set-key-after-the-save"},
        {"generate", {"indexnow", "key", "generate"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case uses its own paths, so the second case finds no profile, key or post memory
        // left by the first.
        const std::string site = "/" + std::string(c.name) + "/";
        const std::string other = "/other-" + std::string(c.name) + "/";
        // Order matters: the other site's key and profile are saved first, then this site's
        // profile with an older key, and only then does the command set the newer key.
        currentSite(other);
        ASSERT_EQ(cli({"indexnow", "key", "set", "key-of-the-other-site"}).exitCode, 0);
        ASSERT_EQ(cli({"profile", "save", "Other " + std::string(c.name)}).exitCode, 0);
        currentSite(site);
        ASSERT_EQ(cli({"indexnow", "key", "set", "key-saved-with-the-profile"}).exitCode, 0);
        ASSERT_EQ(cli({"profile", "save", "Site " + std::string(c.name)}).exitCode, 0);

        auto r = cli(c.command);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // An empty expected key means the command generated one, read from its output without the
        // trailing newline.
        const std::string key = c.key.empty() ? r.out.substr(0, r.out.size() - 1) : c.key;
        ASSERT_TRUE(isValidIndexNowKey(key)) << key;

        const std::size_t before = peer.requests().size();
        // Without --site or --sitemap the run takes the current site's one URL, sent as a GET
        // whose query carries the key.
        r = cli({"submit", "--engine", "IndexNow"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        auto requests = peer.requests();
        ASSERT_EQ(requests.size(), before + 1) << r.out << r.err;
        EXPECT_EQ(sentKey(requests.back()), key) << requests.back().target;
        EXPECT_EQ(lastKey(), key);

        // Both sites in one run, each loading its profile.
        r = cli({"submit", "--engine", "IndexNow", "--site", peer.url(site), "--site",
                 peer.url(other), "--force"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        requests = peer.requests();
        ASSERT_EQ(requests.size(), before + 3) << r.out << r.err;
        std::map<std::string, std::string> keyOfSite; // "site" or "other"
        // Requests are told apart by "other-" in their target, which only the other site's URL
        // contains.
        for (std::size_t i = before + 1; i < requests.size(); ++i)
            keyOfSite[requests[i].target.find("other-") == std::string::npos ? "site" : "other"] =
                sentKey(requests[i]);
        EXPECT_EQ(keyOfSite["site"], key);
        EXPECT_EQ(keyOfSite["other"], "key-of-the-other-site");

        // Loading the profile by hand keeps the newer key and says so.
        r = cli({"profile", "load", "Site " + std::string(c.name)});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(lastKey(), key);
        EXPECT_NE(r.err.find("key-saved-with-the-profile"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(key + ", is kept"), std::string::npos) << r.err;
        r = cli({"profile", "load", "Other " + std::string(c.name)});
        EXPECT_EQ(lastKey(), "key-of-the-other-site");
        // The other site's profile loads its own key with nothing on standard error.
        EXPECT_EQ(r.err, "");
    }
}

// The key location and the sitemap both point at a URL that never answers; a one-second request
// time-out must end each fetch instead of waiting.
TEST_F(IndexNowCli, AServerThatSendsNothingEndsAFetchAfterTheRequestTimeOut) {
    test::EngineSimulator server; // its /silent never answers
    const std::string silent = server.url("/silent");
    settings({"HTTPTimeOut=1"});
    ASSERT_EQ(cli({"indexnow", "key", "set", "abcd1234abcd1234", "--location", silent}).exitCode,
              0);
    const struct {
        std::vector<std::string> command;
        std::string said; // on standard output or standard error
        // An engine failure inside a completed run exits 0, while a failed key check exits 1.
        int exitCode;     // a run that completed with its engine failed: 0
    } cases[] = {
        {{"submit", "--site", peer.url("/"), "--engine", "IndexNow", "--sitemap", silent},
         "The sitemap " + silent + " could not be fetched",
         0},
        {{"indexnow", "key", "check"}, "The key file " + silent + " could not be fetched", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command.front());
        const auto r = cli(c.command);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_NE((r.out + r.err).find(c.said), std::string::npos) << r.out << r.err;
    }
    // Neither the stalled sitemap nor the key check leads to a post on the peer.
    EXPECT_TRUE(peer.requests().empty());
}

TEST_F(IndexNowCli, AMailReportThroughASubmissionServerLeavesThePasswordInNoFile) {
    // The password lives only in a file under secrets, which is none of the folders searched
    // afterwards.
    const std::string password = "Only-In-The-Secrets-Folder-7731";
    test::TempDir secrets;
    test::writeBytes(secrets.file("password"), password + "\n");
    // The peer requires STARTTLS and accepts only this user and password.
    test::SmtpPeer smtp(test::SmtpPeer::Security::StartTls, "webmaster", password);
    // The password reaches the program only through SMTPPasswordCommand's output; SMTPCAFile lets
    // the client accept the peer's certificate.
    settings({"SMTPServer=" + smtp.server(), "EMAILaddr=me@sender.test", "SMTPSecurity=starttls",
              "SMTPUser=webmaster", "SMTPCAFile=" + test::SmtpPeer::certificate(),
              "SMTPPasswordCommand=cat '" + secrets.file("password") + "'", "AutoText=1"});
    submitWithMailReport(smtp, password);
    // The stored settings show the user but not the password.
    const auto show = cli({"settings", "show"});
    EXPECT_EQ(show.out.find(password), std::string::npos);
    EXPECT_NE(show.out.find("SMTPUser=webmaster"), std::string::npos);
}

// Without --sitemap, the sitemap stored with the site (by the desktop program) is posted,
// every URL of it when the record says so; one that cannot be read fails the engine.
TEST_F(IndexNowCli, WithoutTheOptionTheSitemapStoredWithTheSiteIsPosted) {
    // INDEXNOWSITEMAP in the site record takes the place of --sitemap; the key is stored in the
    // record too, so no key command is needed.
    test::writeBytes(work.file("sitemap.xml"), "<urlset><url><loc>" + peer.url("/a") +
                                                   "</loc></url><url><loc>" + peer.url("/b") +
                                                   "</loc></url></urlset>");
    const std::string key = "0123456789abcdef";
    const auto currentSite = [&](const std::string& sitemap) {
        test::writeBytes(app.file("sites/last.vlx"),
                         test::crlf({"[LastSaved]", "FORWARD=" + peer.url("").substr(0, 7),
                                     "URL=" + peer.url("/").substr(7), "INDEXNOWKEY=" + key,
                                     "INDEXNOWSITEMAP=" + sitemap}));
    };
    currentSite(work.file("sitemap.xml"));
    auto r = cli({"submit", "--engine", "IndexNow"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(peer.requests().size(), 1u);
    EXPECT_EQ(peer.requests()[0].body, R"({"host":"127.0.0.1","key":")" + key +
                                           R"(","urlList":[")" + peer.url("/a") + R"(",")" +
                                           peer.url("/b") + R"("]})");

    // A stored sitemap that cannot be read fails the engine with no request, like a missing
    // --sitemap file.
    currentSite(work.file("missing.xml"));
    r = cli({"submit", "--engine", "IndexNow"});
    EXPECT_EQ(r.exitCode, 0) << r.err; // the run completed; the engine failed
    EXPECT_EQ(peer.requests().size(), 1u);
    EXPECT_NE(r.out.find("failed\t" + peer.url("/") + "\tIndexNow\tThe sitemap " +
                         work.file("missing.xml") + " cannot be read"),
              std::string::npos)
        << r.out << r.err;
}

// "request" prints, byte for byte, what the run then sends: to the endpoint of the setting
// (not the definition's), a GET for the site's one URL and a POST of JSON for a sitemap's
// several. Once posted, the URLs are left out, as the run leaves them out.
TEST_F(IndexNowCli, RequestShowsWhatTheRunSends) {
    // The query in /b?x=1 checks that the shown body matches the sent one even with a URL query.
    test::writeBytes(work.file("sitemap.xml"), "<urlset><url><loc>" + peer.url("/a") +
                                                   "</loc></url><url><loc>" + peer.url("/b?x=1") +
                                                   "</loc></url></urlset>");
    const struct {
        std::string sitemap;
        std::string method;
    } cases[] = {{"", "GET"}, {work.file("sitemap.xml"), "POST"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        test::writeBytes(
            app.file("sites/last.vlx"),
            test::crlf({"[LastSaved]", "FORWARD=" + peer.url("").substr(0, 7),
                        "URL=" + peer.url("/").substr(7), "INDEXNOWKEY=0123456789abcdef",
                        "INDEXNOWKEYLOCATION=" + peer.url("/k.txt"),
                        "INDEXNOWSITEMAP=" + c.sitemap}));
        const auto shown = cli({"request", "IndexNow"});
        ASSERT_EQ(shown.exitCode, 0) << shown.err;
        // Counted after request, which must itself send nothing.
        const std::size_t before = peer.requests().size();
        const auto run = cli({"submit", "--engine", "IndexNow"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        ASSERT_EQ(peer.requests().size(), before + 1);
        const auto sent = peer.requests().back();
        EXPECT_EQ(sent.method, c.method);
        // The shown text must equal, field for field, the request the peer then received.
        EXPECT_EQ(shown.out, "action: " + peer.url(sent.target) + "\nmethod: " + sent.method +
                                 "\ncontent-type: " + sent.contentType + "\nbody: " + sent.body +
                                 "\n");

        // The run just remembered these URLs, so there is nothing left to show and request exits
        // 1.
        const auto again = cli({"request", "IndexNow"});
        EXPECT_EQ(again.exitCode, 1);
        EXPECT_NE(again.err.find("posted within the last 24 hours"), std::string::npos)
            << again.err;
    }

    // A key file in a sub-folder covers only that folder: the site's URL is left out of the
    // request as the run leaves it out.
    test::writeBytes(app.file("sites/last.vlx"),
                     test::crlf({"[LastSaved]", "FORWARD=" + peer.url("").substr(0, 7),
                                 "URL=" + peer.url("/").substr(7), "INDEXNOWKEY=0123456789abcdef",
                                 "INDEXNOWKEYLOCATION=" + peer.url("/keys/k.txt")}));
    // The site's URL "/" lies outside /keys/, so nothing remains to send and request exits 1.
    const auto outside = cli({"request", "IndexNow"});
    EXPECT_EQ(outside.exitCode, 1);
    EXPECT_NE(outside.err.find("outside the folder of the key location"), std::string::npos)
        << outside.err;
}

// Two runs at once on one folder, each posting its own sitemap: the endpoint answers
// neither before both posts are in, so each run has read the memory before the other
// records its post. Every URL either run posted is remembered once, and the next runs
// send nothing.
TEST_F(IndexNowCli, TwoRunsAtOnceRememberEveryPostedUrl) {
    ASSERT_EQ(cli({"indexnow", "key", "set", "0123456789abcdef"}).exitCode, 0);
    // A thousand URLs per sitemap gives each post a large body and the post memory many entries to
    // merge.
    constexpr int kUrls = 1000;
    const std::vector<std::string> parts{"a", "b"};
    for (const auto& part : parts) {
        std::string xml = "<urlset>";
        for (int i = 0; i < kUrls; ++i)
            xml += "<url><loc>" + peer.url("/" + part + "/" + std::to_string(i)) + "</loc></url>";
        test::writeBytes(work.file(part + ".xml"), xml + "</urlset>");
    }
    const auto submit = [&](const std::string& part) {
        return cli({"submit", "--site", peer.url("/"), "--engine", "IndexNow", "--sitemap",
                    work.file(part + ".xml")});
    };
    // The peer holds its answers until two requests are in, so neither run can record its post
    // before the other has read the memory.
    peer.holdAnswersUntil(2);
    test::CliResult second;
    // second is written on the other thread; join below must come before it is read.
    std::thread other([&] { second = submit(parts[1]); });
    test::CliResult first = submit(parts[0]);
    other.join();
    for (const test::CliResult* r : {&first, &second}) {
        EXPECT_EQ(r->exitCode, 0) << r->err;
        EXPECT_NE(r->out.find("\tIndexNow\t1000 URLs posted"), std::string::npos) << r->out;
    }
    ASSERT_EQ(peer.requests().size(), 2u);

    {
        // Opened after both runs, it reads what they left; 2000 entries means neither run
        // overwrote the other's.
        const PostMemory memory(dir);
        EXPECT_EQ(memory.size(), 2u * kUrls);
        for (const auto& part : parts)
            for (int i = 0; i < kUrls; i += 111) {
                const std::string url = peer.url("/" + part + "/" + std::to_string(i));
                EXPECT_TRUE(memory.lastPosted(peer.endpoint(), url)) << url;
            }
    }
    for (const auto& part : parts) {
        const auto r = submit(part);
        EXPECT_NE(r.out.find("\tIndexNow\tNothing sent: 1000 URLs posted within"),
                  std::string::npos)
            << r.out;
    }
    // The reruns send nothing, so the count stays at the two original posts.
    EXPECT_EQ(peer.requests().size(), 2u);
}

TEST_F(IndexNowCli, APasswordInTheKeyringLogsInAndIsInNoFile) {
    const std::string password = "Only-In-The-Keyring-4409";
    test::PrivateKeyring keyring;
    // Skips when the test keyring cannot be set up, with the reason it gives.
    if (!keyring.missing.empty())
        GTEST_SKIP() << keyring.missing;
    ::unsetenv(kMailPasswordVariable);
    test::SmtpPeer smtp(test::SmtpPeer::Security::StartTls, "webmaster", password);
    // Fails the test if the program's own check does not see the keyring the helper set up.
    ASSERT_TRUE(keyringAvailable());
    settings({"SMTPServer=" + smtp.server(), "EMAILaddr=me@sender.test", "SMTPSecurity=starttls",
              "SMTPUser=webmaster", "SMTPCAFile=" + test::SmtpPeer::certificate(), "AutoText=1"});
    // The user hands the password to the keyring on standard input.
    ASSERT_EQ(storePassword(password).exitCode, 0);
    // Stored under the SMTP server and user from the settings.
    EXPECT_EQ(keyring.password(smtp.server(), "webmaster"), password);
    // The password belongs to that user at that server only.
    EXPECT_EQ(keyring.password(smtp.server(), "someone-else"), std::nullopt);
    EXPECT_EQ(keyring.password("127.0.0.1:1", "webmaster"), std::nullopt);

    // No password command and no variable: the command line finds it in the keyring.
    submitWithMailReport(smtp, password);
}

TEST_F(IndexNowCli, AKeyringThatCannotStoreThePasswordSaysWhy) {
    // The server and user name the entry the password would be stored under.
    settings({"SMTPServer=127.0.0.1:1", "SMTPUser=webmaster"});
    struct Case {
        test::PrivateKeyring::Kind kind;
        std::string says;
    };
    const Case cases[] = {
        {test::PrivateKeyring::Kind::NoBus, "No desktop keyring can be reached (no session bus)"},
        {test::PrivateKeyring::Kind::BusWithoutSecretService,
         "No desktop keyring can be reached ("},
        {test::PrivateKeyring::Kind::SecretServiceWithoutKeyring,
         "The keyring did not store the password: "},
    };
    // A GTEST_SKIP inside the loop ends the whole test, so later cases do not run when an earlier
    // keyring cannot be set up.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        test::PrivateKeyring keyring(c.kind);
        if (!keyring.missing.empty())
            GTEST_SKIP() << keyring.missing;
        const auto r = storePassword("Never-Stored-7731");
        EXPECT_NE(r.exitCode, 0);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // A refused store must neither claim success nor echo the password.
        EXPECT_EQ(r.err.find("Password stored"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("Never-Stored-7731"), std::string::npos) << r.err;
    }
}

} // namespace
} // namespace veltrop
