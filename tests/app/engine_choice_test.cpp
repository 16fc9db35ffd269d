/*
 * Tests the engine-choice actions on AppState: moving selected available engines into the submit
 * list, select-all, the major-engines preset, removal, clearing and drag-and-drop. The fixture
 * starts on the Engines page with five available engines, "Lycos" among them twice. expectToSubmit
 * checks the submit list, its run copy and its heading together.
 */
#include "core/app/app_state.h"
#include "core/app/engine_choice.h"
#include "core/engines/catalogue.h"
#include "core/engines/selection.h"

#include <gtest/gtest.h>

namespace veltrop {
namespace {

using Strings = std::vector<std::string>;

class SelectionTest : public ::testing::Test {
protected:
    SelectionTest() {
        // Rows 2 and 3 are both "Lycos".
        state.availableEngines = {"Alta Vista", "excite", "Lycos", "Lycos", "Yahoo"};
        state.currentPage = Page::Engines;
    }
    void expectToSubmit(const Strings& expected) {
        EXPECT_EQ(state.engines.toSubmit, expected);
        EXPECT_EQ(state.engines.runList, expected); // always its copy
        EXPECT_EQ(state.engines.toSubmitHeading,
                  std::to_string(expected.size()) + " Engines to be submitted");
    }

    AppState state;
};

TEST_F(SelectionTest, MoveSelectedAddsEachNameOnceInSortedOrder) {
    // Rows 2 and 3 give "Lycos" only once, and the result is sorted whatever the row order.
    moveSelectedEngines(state, {4, 0, 2, 3});
    expectToSubmit({"Alta Vista", "Lycos", "Yahoo"});
    moveSelectedEngines(state, {4, 0, 2, 3}); // the same selection again adds nothing
    expectToSubmit({"Alta Vista", "Lycos", "Yahoo"});
    // Row 99 lies past the end and is skipped.
    moveSelectedEngines(state, {1, 99});
    expectToSubmit({"Alta Vista", "excite", "Lycos", "Yahoo"});
    EXPECT_EQ(state.engines.runHeading, "Engines to Submit"); // only a page switch sets it
    EXPECT_EQ(state.currentPage, Page::Engines);
}

TEST_F(SelectionTest, ClickInTheAvailableListShowsTheSelectedCount) {
    showAvailableSelection(state, 2);
    // The count comes from the argument, and the total of 5 from the available list.
    EXPECT_EQ(state.availableHeading, "2 of 5 items are selected");
}

TEST_F(SelectionTest, SelectAllTakesEveryEngineWithDuplicatesAndShowsTheSubmitPage) {
    moveSelectedEngines(state, {0});
    selectAllEngines(state);
    // Select-all replaces the earlier choice and keeps the duplicate, so "Alta Vista" appears once
    // and "Lycos" twice.
    expectToSubmit({"Alta Vista", "excite", "Lycos", "Lycos", "Yahoo"});
    EXPECT_EQ(state.engines.runHeading, "Engines to Submit:");
    // The run counter equals the number of entries, 5.
    EXPECT_EQ(state.engines.runCounter, 5u);
    EXPECT_EQ(state.currentPage, Page::Submit);
}

TEST_F(SelectionTest, MajorEnginesReplaceTheChoiceWithTheNineAndGlobalIndexNow) {
    moveSelectedEngines(state, {1});
    // The preset throws away "excite", chosen just before, and leaves the current page unchanged.
    selectMajorEngines(state);
    expectToSubmit({"Alta Vista", "AOL NetFind", "Excite", "HotBot", "IndexNow", "Infoseek",
                    "Lycos", "Veltrop Search", "Webcrawler", "Yahoo"});
    EXPECT_EQ(state.engines.toSubmitHeading, "10 Engines to be submitted");
    EXPECT_EQ(state.engines.runHeading, "Engines to Submit:");
    EXPECT_EQ(state.engines.runCounter, 10u);
    EXPECT_EQ(state.currentPage, Page::Engines);
}

TEST_F(SelectionTest, ClearAllAndRemoveOne) {
    moveSelectedEngines(state, {0, 1, 4});
    // Neither no index nor the out-of-range index 7 removes anything.
    removeEngine(state, std::nullopt);
    removeEngine(state, 7);
    expectToSubmit({"Alta Vista", "excite", "Yahoo"});
    // Index 1 counts in the sorted submit list, so it removes "excite".
    removeEngine(state, 1);
    expectToSubmit({"Alta Vista", "Yahoo"});
    clearEngines(state);
    expectToSubmit({});
    EXPECT_EQ(state.engines.toSubmitHeading, "0 Engines to be submitted");
}

TEST_F(SelectionTest, DragAndDropMovesOrRemovesAndNoListTakesItsOwnEntries) {
    EXPECT_FALSE(acceptsDrop(EngineListId::Available, EngineListId::Available));
    EXPECT_FALSE(acceptsDrop(EngineListId::ToSubmit, EngineListId::ToSubmit));
    EXPECT_TRUE(acceptsDrop(EngineListId::ToSubmit, EngineListId::Available));
    EXPECT_TRUE(acceptsDrop(EngineListId::Available, EngineListId::ToSubmit));

    // Rows 0 and 4 of the available list, "Alta Vista" and "Yahoo", are added.
    dropOnEngineList(state, EngineListId::ToSubmit, {0, 4}, std::nullopt);
    expectToSubmit({"Alta Vista", "Yahoo"});
    // The entry removed is row 1 of the submit list, "Yahoo", named by the last argument.
    dropOnEngineList(state, EngineListId::Available, {0, 4}, 1);
    expectToSubmit({"Alta Vista"});
}

} // namespace
} // namespace veltrop
