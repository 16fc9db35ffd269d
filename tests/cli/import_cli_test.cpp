/*
 * Checks the import command, which reads profile files from the batch directory, saves those with
 * a PROFILE line as named profiles and can also submit their sites to engines run by the engine
 * simulator. Before each test the fixture writes three files, two with a PROFILE line and c.txt
 * without one, so the output shows saved and unsaved files side by side. Every run uses the same
 * temporary directory, so later commands see what earlier ones saved.
 */
#include "tests/peers/engine_simulator.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace veltrop {
namespace {

using test::crlf;
using test::TempDir;

class ImportCli : public ::testing::Test {
protected:
    TempDir dir;
    test::CliResult run(const std::vector<std::string>& args) const {
        return test::runCliIn(dir, args);
    }
    void SetUp() override {
        test::writeBytes(dir.file("batch/b.txt"),
                         crlf({"[Veltrop Profile]", "PROFILE=Bee", "URL=bee.test", "TITLE=B"}));
        test::writeBytes(dir.file("batch/A.txt"),
                         crlf({"[Veltrop Profile]", "PROFILE=Ay", "URL=ay.test", "TITLE=A"}));
        test::writeBytes(dir.file("batch/c.txt"), crlf({"[Veltrop Profile]", "URL=cee.test"}));
    }
};

TEST_F(ImportCli, SavesTheNamedFilesInListOrder) {
    auto r = run({"import", "--save", "b.txt", "A.txt"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // A.txt is reported before b.txt although b.txt was named first, so files are handled in list
    // order, not argument order.
    EXPECT_EQ(r.out, "A.txt: saved as Ay\nb.txt: saved as Bee\n");
    EXPECT_NE(r.err.find("Batch Diretcory profiles have been saved as Veltrop Profiles."),
              std::string::npos);
    EXPECT_EQ(run({"profile", "list"}).out, "Ay\nBee\n");
    // The current site is the last file's.
    EXPECT_NE(run({"site", "show"}).out.find("TITLE=B\n"), std::string::npos);

    // --all takes every file in the batch directory; c.txt is reported but not saved.
    r = run({"import", "--save", "--all"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "A.txt: saved as Ay\nb.txt: saved as Bee\nc.txt: no PROFILE, not saved\n");
}

TEST_F(ImportCli, RefusesNamesOutsideTheBatchDirectory) {
    // "A.TXT" is refused although A.txt exists, so a name must match the file exactly; a path
    // leading out of the batch directory is refused the same way.
    for (const char* name : {"gone.txt", "../settings.ini", "A.TXT"}) {
        SCOPED_TRACE(name);
        const auto r = run({"import", "--save", name});
        EXPECT_NE(r.exitCode, 0);
        EXPECT_NE(r.err.find(std::string("No file '") + name + "'"), std::string::npos);
    }
    EXPECT_NE(run({"import", "--save"}).exitCode, 0);
    EXPECT_FALSE(test::exists(dir.file("sites/vlxprofiles.vlx")));
}

TEST_F(ImportCli, SubmitsTheImportedSites) {
    test::EngineSimulator sim;
    test::writeBytes(dir.file("data/sites.vlx"), crlf({"Alpha"}));
    test::writeBytes(
        dir.file("data/Alpha.vlx"),
        crlf({"[SITE]", "ACTION=" + sim.url("/alpha"), "METHOD=POST",
              "URL=http://home.alpha.example/", "[Fields]", "URL=url", "TITLE=title"}));

    // Only A.txt has a PROFILE, so a single site goes to the one engine listed in data/sites.vlx;
    // the run's result lines come before the lines about saved files.
    auto r = run({"import", "--submit", "--all-engines", "A.txt", "c.txt"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "posted\tay.test\tAlpha\n"
                     "1 posted, 0 failed, 0 skipped, 0 timed out; run completed\n"
                     "A.txt: saved as Ay\n"
                     "c.txt: no PROFILE, not saved\n");
    ASSERT_EQ(sim.requests().size(), 1u);
    // The body follows the order of the engine file's [Fields] section, URL then TITLE, with each
    // pair ending in '&'.
    EXPECT_EQ(sim.requests()[0].body, "url=ay.test&title=A&");

    // Nothing with a PROFILE: the run refuses to start.
    r = run({"import", "--submit", "c.txt"});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find("You don't have any websites listed in the Sites To Submit Box."),
              std::string::npos);
    EXPECT_EQ(sim.requests().size(), 1u);
}

} // namespace
} // namespace veltrop
