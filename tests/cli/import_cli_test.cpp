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
    EXPECT_EQ(r.out, "A.txt: saved as Ay\nb.txt: saved as Bee\n");
    EXPECT_NE(r.err.find("Batch Diretcory profiles have been saved as Veltrop Profiles."),
              std::string::npos);
    EXPECT_EQ(run({"profile", "list"}).out, "Ay\nBee\n");
    // The current site is the last file's.
    EXPECT_NE(run({"site", "show"}).out.find("TITLE=B\n"), std::string::npos);

    r = run({"import", "--save", "--all"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "A.txt: saved as Ay\nb.txt: saved as Bee\nc.txt: no PROFILE, not saved\n");
}

TEST_F(ImportCli, RefusesNamesOutsideTheBatchDirectory) {
    for (const char* name : {"gone.txt", "../settings.ini", "A.TXT"}) {
        SCOPED_TRACE(name);
        const auto r = run({"import", "--save", name});
        EXPECT_NE(r.exitCode, 0);
        EXPECT_NE(r.err.find(std::string("No file '") + name + "'"), std::string::npos);
    }
    EXPECT_NE(run({"import", "--save"}).exitCode, 0);
    EXPECT_FALSE(test::exists(dir.file("sites/vlxprofiles.vlx")));
}

} // namespace
} // namespace veltrop
