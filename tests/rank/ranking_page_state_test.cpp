// The site drop-down of the Ranking page.
#include "core/base/app_dir.h"
#include "core/rank/ranking_page_state.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace veltrop {
namespace {

// Without sites/vlxurls.vlx there are no choices at all, not an empty list. With the file present,
// lines split on CRLF, a blank line stays as an empty choice, and the final CRLF adds no trailing
// entry.
TEST(RankingPageState, SiteChoicesComeFromTheSavedUrlList) {
    test::TempDir dir;
    const AppDir appDir(dir.path());
    EXPECT_FALSE(rankSiteChoices(appDir).has_value());
    test::writeBytes(dir.file("sites/vlxurls.vlx"),
                     "http://www.one.example/\r\n\r\nhttp://www.two.example/\r\n");
    EXPECT_EQ(rankSiteChoices(appDir),
              (std::vector<std::string>{"http://www.one.example/", "", "http://www.two.example/"}));
}

} // namespace
} // namespace veltrop
