#include "core/app/app_state.h"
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

class EngineListTest : public ::testing::Test {
protected:
    EngineListTest() {
        state.dir = AppDir(tmp.path());
        state.availableEngines = {"Alta Vista", "excite", "Yahoo"};
    }
    std::string sitesFile(const std::string& f) const { return readBytes(tmp.file("sites/" + f)); }

    TempDir tmp;
    AppState state;
    FakePlatform platform;
};

TEST_F(EngineListTest, SaveWritesTheListAndItsNameAndLoadBringsItBack) {
    moveSelected(state, {2, 0});
    ASSERT_TRUE(pressSaveEngines(state, platform));
    ASSERT_TRUE(saveEnginesOk(state, "favourites", platform));
    EXPECT_EQ(sitesFile("favourites.vlx"), crlf({"Alta Vista", "Yahoo"}));
    EXPECT_EQ(sitesFile("englist.vlx"), crlf({"favourites"}));

    pressClearAll(state);
    ASSERT_TRUE(pressLoadEngines(state.dir, platform));
    loadEnginesOk(state, "favourites", platform);
    EXPECT_EQ(state.engines.toSubmit, (Strings{"Alta Vista", "Yahoo"}));
    EXPECT_EQ(state.engines.runList, state.engines.toSubmit);
    EXPECT_EQ(state.engines.toSubmitHeading, "2 Engines to be submitted");
    EXPECT_TRUE(platform.messages.empty());
}

TEST_F(EngineListTest, SaveUnderAnExistingNameReplacesTheFileAndKeepsTheNames) {
    moveSelected(state, {0});
    saveEnginesOk(state, "b", platform);
    saveEnginesOk(state, "a", platform);
    moveSelected(state, {1});
    saveEnginesOk(state, "b", platform);
    EXPECT_EQ(sitesFile("englist.vlx"), crlf({"b", "a"}));
    EXPECT_EQ(sitesFile("b.vlx"), crlf({"Alta Vista", "excite"}));
}

TEST_F(EngineListTest, LoadSortsAHandWrittenListWithoutCheckingTheNames) {
    writeBytes(tmp.file("sites/englist.vlx"), crlf({"mine"}));
    writeBytes(tmp.file("sites/mine.vlx"), crlf({"Zed Engine", "", "aol", "Zed Engine"}));
    loadEnginesOk(state, "mine", platform);
    EXPECT_EQ(state.engines.toSubmit, (Strings{"", "aol", "Zed Engine", "Zed Engine"}));
    EXPECT_EQ(state.engines.toSubmitHeading, "4 Engines to be submitted");
}

TEST_F(EngineListTest, MessagesOfNothingChosenNoSavedListAndAnUnknownName) {
    EXPECT_FALSE(pressSaveEngines(state, platform));
    EXPECT_FALSE(pressLoadEngines(state.dir, platform));
    moveSelected(state, {1});
    saveEnginesOk(state, "kept", platform);
    loadEnginesOk(state, "unknown", platform);
    loadEnginesOk(state, "", platform); // nothing happens
    EXPECT_EQ(platform.messages,
              (Strings{"You must select engines and move them to the engines to submit list "
                       "before saving.  Whichever engines are in the Engines to Submit list "
                       "will be saved.",
                       "You cannot load an Engine List until you save one.",
                       "There is no engine list by that name"}));
    EXPECT_EQ(state.engines.toSubmit, Strings{"excite"});
}

TEST_F(EngineListTest, SaveWithARefusedNameShowsWhyAndWritesNothing) {
    moveSelected(state, {1});
    EXPECT_FALSE(saveEnginesOk(state, "", platform));
    EXPECT_FALSE(saveEnginesOk(state, "custmsg", platform));
    EXPECT_FALSE(saveEnginesOk(state, "../x", platform));
    ASSERT_EQ(platform.messages.size(), 3u);
    EXPECT_EQ(platform.messages[0], "Please enter a name.");
    EXPECT_EQ(platform.messages[1], "The name \"custmsg\" cannot be used: it would replace the "
                                    "program's own file sites/custmsg.vlx.");
    EXPECT_FALSE(test::exists(tmp.file("sites")));
}

TEST_F(EngineListTest, DeleteRemovesFileAndNameSoTheNameNoLongerLoads) {
    moveSelected(state, {0});
    saveEnginesOk(state, "one", platform);
    saveEnginesOk(state, "two", platform);
    EXPECT_EQ(loadEnginesDelete(state.dir, std::nullopt, platform), (Strings{"one", "two"}));
    EXPECT_EQ(loadEnginesDelete(state.dir, "one", platform), Strings{"two"});
    EXPECT_FALSE(test::exists(tmp.file("sites/one.vlx")));
    EXPECT_EQ(sitesFile("englist.vlx"), crlf({"two"}));

    loadEnginesOk(state, "one", platform);
    EXPECT_EQ(platform.messages, Strings{"There is no engine list by that name"});
}

} // namespace
} // namespace veltrop
