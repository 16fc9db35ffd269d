/*
 * Tests AppState's page events: the starting heading texts, pageSwitched and pageControlEntered.
 * pageSwitched records the page and updates the submit drop-down, run heading and counter; on the
 * ranking page it also reloads the search addresses from sites/vlxurls.vlx. pageControlEntered
 * puts the number of available engines into the heading.
 */
#include "core/app/app_state.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace veltrop {
namespace {

using test::crlf;
using test::TempDir;
using test::writeBytes;

TEST(PageEvents, StartingTextsOfTheEngineHeadings) {
    const AppState state;
    EXPECT_EQ(state.availableHeading, "Available Engines:");
    EXPECT_EQ(state.engines.toSubmitHeading, "Engines to Submit");
    EXPECT_EQ(state.engines.runHeading, "Engines to Submit");
    EXPECT_EQ(state.engines.runCounter, 0u);
}

TEST(PageEvents, PageSwitchSetsDropDownSubmitHeadingCounterAndSearchAddresses) {
    TempDir tmp;
    AppState state;
    state.dir = AppDir(tmp.path());
    state.engines.runList = {"a", "b", "c"};
    state.searchAddresses = {"unchanged"};

    struct Case {
        const char* fullUrl;
        const char* dropDown;
    } cases[] = {{"http://", "before"},
                 {"", "before"},
                 {"https://", "https://"},
                 {"http://x.com", "http://x.com"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fullUrl);
        state.sitesToSubmit.dropDownText = "before";
        state.site.fullUrl = c.fullUrl;
        pageSwitched(state, Page::Search);
        EXPECT_EQ(state.sitesToSubmit.dropDownText, c.dropDown);
    }
    EXPECT_EQ(state.currentPage, Page::Search);
    // After a switch the heading gains a colon, and the counter is the run list's size, 3.
    EXPECT_EQ(state.engines.runHeading, "Engines to Submit:");
    EXPECT_EQ(state.engines.runCounter, 3u);
    // Switching to Search does not reload the search addresses; switching to Ranking reads them
    // from the URL list file.
    EXPECT_EQ(state.searchAddresses, std::vector<std::string>{"unchanged"});

    writeBytes(tmp.file("sites/vlxurls.vlx"), crlf({"http://a.com", "http://b.com"}));
    pageSwitched(state, Page::Ranking);
    EXPECT_EQ(state.searchAddresses, (std::vector<std::string>{"http://a.com", "http://b.com"}));
}

TEST(PageEvents, FocusEnteringThePageControlCountsTheAvailableEngines) {
    AppState state;
    state.availableEngines = {"a", "b", "c"};
    // The heading counts availableEngines: three entries give "3 Search Engines Available".
    pageControlEntered(state);
    EXPECT_EQ(state.availableHeading, "3 Search Engines Available");
}

} // namespace
} // namespace veltrop
