/*
 * Tests saving, loading and deleting named engine lists through an AppState and a FakePlatform
 * that records messages instead of showing them. A saved list goes to sites/<name>.vlx with one
 * CRLF-ended name per line, and its name is recorded in sites/englist.vlx. The prepare functions
 * report whether there is anything to save or load, and every refusal surfaces as a recorded
 * message. The choice is built with moveSelectedEngines, which takes indices into
 * availableEngines.
 */
#include "core/app/app_state.h"
#include "core/app/engine_choice.h"
#include "core/engines/engine_lists.h"
#include "core/engines/selection.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace veltrop {
namespace {

using test::crlf;
using test::FakePlatform;
using test::readBytes;
using test::TempDir;
using test::writeBytes;
using Strings = std::vector<std::string>;

// Each test gets its own temporary folder as the state's directory and three available engines.
// moveSelectedEngines index 0 is therefore "Alta Vista", 1 is "excite" and 2 is "Yahoo".
class EngineListTest : public ::testing::Test {
protected:
    EngineListTest() {
        state.dir = AppDir(tmp.path());
        state.availableEngines = {"Alta Vista", "excite", "Yahoo"};
    }
    // Reads the raw bytes, so the CRLF line endings are compared exactly as written.
    std::string sitesFile(const std::string& f) const { return readBytes(tmp.file("sites/" + f)); }

    TempDir tmp;
    AppState state;
    FakePlatform platform;
};

TEST_F(EngineListTest, SaveWritesTheListAndItsNameAndLoadBringsItBack) {
    // Indices 2 then 0 pick Yahoo and Alta Vista, yet the saved file lists them sorted.
    moveSelectedEngines(state, {2, 0});
    ASSERT_TRUE(prepareEngineListSave(state, platform));
    ASSERT_TRUE(saveEngineListNamed(state, "favourites", platform));
    EXPECT_EQ(sitesFile("favourites.vlx"), crlf({"Alta Vista", "Yahoo"}));
    EXPECT_EQ(sitesFile("englist.vlx"), crlf({"favourites"}));

    // The choice is cleared first, so the load below can only restore it from the file.
    clearEngines(state);
    ASSERT_TRUE(prepareEngineListLoad(state.dir, platform));
    EXPECT_TRUE(loadEngineListNamed(state, "favourites", platform));
    EXPECT_EQ(state.engines.toSubmit, (Strings{"Alta Vista", "Yahoo"}));
    // A load fills both the submit list and the run list with the same names.
    EXPECT_EQ(state.engines.runList, state.engines.toSubmit);
    EXPECT_EQ(state.engines.toSubmitHeading, "2 Engines to be submitted");
    EXPECT_TRUE(platform.messages.empty());
}

TEST_F(EngineListTest, SaveUnderAnExistingNameReplacesTheFileAndKeepsTheNames) {
    moveSelectedEngines(state, {0});
    saveEngineListNamed(state, "b", platform);
    saveEngineListNamed(state, "a", platform);
    moveSelectedEngines(state, {1});
    saveEngineListNamed(state, "b", platform);
    // Saving "b" a second time keeps it in its first place in englist.vlx instead of adding a
    // second entry.
    EXPECT_EQ(sitesFile("englist.vlx"), crlf({"b", "a"}));
    // The file holds Alta Vista plus excite, so the second moveSelectedEngines added to the
    // earlier choice rather than replacing it.
    EXPECT_EQ(sitesFile("b.vlx"), crlf({"Alta Vista", "excite"}));
}

TEST_F(EngineListTest, LoadSortsAHandWrittenListWithoutCheckingTheNames) {
    writeBytes(tmp.file("sites/englist.vlx"), crlf({"mine"}));
    writeBytes(tmp.file("sites/mine.vlx"), crlf({"Zed Engine", "", "aol", "Zed Engine"}));
    loadEngineListNamed(state, "mine", platform);
    // The blank line and the duplicate stay, sorted without regard to case. Names absent from
    // availableEngines are taken as they are.
    EXPECT_EQ(state.engines.toSubmit, (Strings{"", "aol", "Zed Engine", "Zed Engine"}));
    EXPECT_EQ(state.engines.toSubmitHeading, "4 Engines to be submitted");
}

TEST_F(EngineListTest, MessagesOfNothingChosenNoSavedListAndAnUnknownName) {
    EXPECT_FALSE(prepareEngineListSave(state, platform));
    EXPECT_FALSE(prepareEngineListLoad(state.dir, platform));
    moveSelectedEngines(state, {1});
    saveEngineListNamed(state, "kept", platform);
    EXPECT_FALSE(loadEngineListNamed(state, "unknown", platform));
    // An empty name returns true and records no message, since only three messages are expected
    // below.
    EXPECT_TRUE(loadEngineListNamed(state, "", platform)); // nothing happens
    EXPECT_EQ(platform.messages,
              (Strings{"You must select engines and move them to the engines to submit list "
                       "before saving.  Whichever engines are in the Engines to Submit list "
                       "will be saved.",
                       "You cannot load an Engine List until you save one.",
                       "There is no engine list by that name"}));
    // Only the "excite" moved earlier remains; the failed load of "unknown" left the choice
    // untouched.
    EXPECT_EQ(state.engines.toSubmit, Strings{"excite"});
}

TEST_F(EngineListTest, SaveWithARefusedNameShowsWhyAndWritesNothing) {
    moveSelectedEngines(state, {1});
    EXPECT_FALSE(saveEngineListNamed(state, "", platform));
    EXPECT_FALSE(saveEngineListNamed(state, "custmsg", platform));
    EXPECT_FALSE(saveEngineListNamed(state, "../x", platform));
    // Three refusals give three messages; only the first two texts are checked.
    ASSERT_EQ(platform.messages.size(), 3u);
    EXPECT_EQ(platform.messages[0], "Please enter a name.");
    EXPECT_EQ(platform.messages[1], "The name \"custmsg\" cannot be used: it would replace the "
                                    "program's own file sites/custmsg.vlx.");
    // Not even the sites folder exists, so a refused save creates nothing on disk.
    EXPECT_FALSE(test::exists(tmp.file("sites")));
}

TEST_F(EngineListTest, DeleteRemovesFileAndNameSoTheNameNoLongerLoads) {
    moveSelectedEngines(state, {0});
    saveEngineListNamed(state, "one", platform);
    saveEngineListNamed(state, "two", platform);
    // With no name given, nothing is deleted and the call returns the saved names in the order
    // they were saved.
    EXPECT_EQ(deleteEngineListNamed(state.dir, std::nullopt, platform).names,
              (Strings{"one", "two"}));
    EXPECT_EQ(deleteEngineListNamed(state.dir, "one", platform).names, Strings{"two"});
    EXPECT_FALSE(test::exists(tmp.file("sites/one.vlx")));
    EXPECT_EQ(sitesFile("englist.vlx"), crlf({"two"}));

    // Once deleted, the name is reported as unknown, just like a name that was never saved.
    loadEngineListNamed(state, "one", platform);
    EXPECT_EQ(platform.messages, Strings{"There is no engine list by that name"});
}

} // namespace
} // namespace veltrop
