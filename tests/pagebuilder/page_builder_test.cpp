/*
 * Tests building a page: generatePage checks the PageFields, asks the platform for a file to save
 * to, writes the HTML made from the fields and reports the outcome as a message, while a
 * FakePlatform queues the save answers and records every dialog and message. The parameterized
 * cases compare the written bytes with expected files in the source tree. enterPageBuilder fills
 * the title, keywords and description from a SiteRecord and leaves the other fields as they were.
 */
#include "core/pagebuilder/page_builder.h"
#include "core/site/site_record.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace veltrop {
namespace {

using test::FakePlatform;
using test::readBytes;
using test::TempDir;

constexpr std::string_view kMaker = "http://maker.test/";

// Sixteen keywords fill every slot of the keys array that fields() takes.
const std::array<std::string, 16> kKeys = {"widgets",   "gadgets",   "blue widgets", "tools",
                                           "parts",     "spares",    "repairs",      "service",
                                           "acme",      "catalogue", "orders",       "shipping",
                                           "wholesale", "retail",    "hardware",     "supplies"};

struct PageCase {
    const char* expectedFile;
    PageFields fields;
};
// Lets gtest name a failing case by its expected file alone, instead of dumping the fields.
void PrintTo(const PageCase& c, std::ostream* os) {
    *os << c.expectedFile;
}

PageFields fields(std::string title, std::string desc, std::array<std::string, 16> keys,
                  std::string url, std::string image, bool forward) {
    PageFields f;
    f.title = std::move(title);
    f.description = std::move(desc);
    f.keys = std::move(keys);
    f.homeUrl = std::move(url);
    f.image = std::move(image);
    f.autoForward = forward;
    return f;
}

class GeneratedPage : public ::testing::TestWithParam<PageCase> {};

TEST_P(GeneratedPage, IsWrittenThroughTheSaveChoiceAndMatchesTheExpectedFile) {
    TempDir dir;
    FakePlatform platform;
    const std::string out = dir.file("site index.htm");
    // The queued path is what the save choice returns, so the page is written to this file.
    platform.saveAnswers.push_back(out);

    EXPECT_EQ(generatePage(GetParam().fields, kMaker, platform), out);

    ASSERT_EQ(platform.saveChoices.size(), 1u);
    EXPECT_EQ(platform.saveChoices[0].filter, "HTML files|*.HTM;*.HTML");
    EXPECT_EQ(platform.saveChoices[0].defaultExtension, "HTM");
    EXPECT_EQ(platform.saveChoices[0].title, "Save Page to your Web Server");
    EXPECT_EQ(platform.saveChoices[0].proposedName, "siteindex.htm");
    // A byte comparison, so line ends and character encoding must match the expected file too.
    EXPECT_EQ(readBytes(out), readBytes(test::sourceDir() + "/tests/pagebuilder/expected/" +
                                        GetParam().expectedFile));
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0],
              "An HTML file named: " + out +
                  " has been created.  Make sure this is in a directory with your web documents "
                  "and add it to your site database for submission.");
}

// Only the first three slots hold keywords; the other thirteen stay empty strings.
std::array<std::string, 16> firstThree() {
    std::array<std::string, 16> k{};
    k[0] = kKeys[0];
    k[1] = kKeys[1];
    k[2] = kKeys[2];
    return k;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GeneratedPage,
    ::testing::Values(
        PageCase{"no_keywords.htm", fields("Acme Widgets", "Widgets for every need", {},
                                           "http://www.acme.test/", "", false)},
        PageCase{"forward_image.htm", fields("Acme Widgets", "Widgets for every need", kKeys,
                                             "http://www.acme.test/home.htm", "logo.gif", true)},
        PageCase{"empty_home_page.htm", fields("Acme", "Small shop", firstThree(), "", "", false)},
        PageCase{"quoted_description.htm", fields("Acme \"Best\"", "The \"best\" widgets & more",
                                                  kKeys, "HTTP://", "a b.jpg", false)}),
    [](const auto& testCase) {
        // gtest takes only letters, digits and underscores in a case name, so the name is the file
        // name before its first dot: "no_keywords.htm" becomes "no_keywords".
        const std::string name = testCase.param.expectedFile;
        return name.substr(0, name.find('.'));
    });

TEST(PageBuilder, RefusesBeforeAnyDialogAndWritesNothing) {
    struct Case {
        const char* title;
        const char* url;
        const char* message; // empty: accepted
    } cases[] = {
        {"", "http://www.acme.test/", "You Must Enter a Site Title."},
        {"", "http://", "You Must Enter a Site Title."},
        {"Acme", "http://", "You Must Enter your home page, or a page this file will link to."},
        {"Acme", "http:// ", ""},
        {"Acme", "HTTP://", ""},
        {"Acme", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.title) + "|" + c.url);
        PageFields f;
        f.title = c.title;
        f.homeUrl = c.url;
        EXPECT_EQ(pageValidationMessage(f), c.message);
        FakePlatform platform; // no answer queued: the save choice is cancelled
        EXPECT_EQ(generatePage(f, kMaker, platform), "");
        // A non-empty message means refused: no save dialog was opened and the message was shown
        // alone.
        if (*c.message) {
            EXPECT_TRUE(platform.saveChoices.empty());
            EXPECT_EQ(platform.messages, std::vector<std::string>{c.message});
        } else {
            // Accepted fields open the save dialog once; it is cancelled, so the result is empty
            // and no message appears.
            EXPECT_EQ(platform.saveChoices.size(), 1u);
            EXPECT_TRUE(platform.messages.empty());
        }
    }
}

// The chosen path lies in a folder that does not exist, so the write fails; the message must name
// the path, omit the success text, and no file may be left behind.
TEST(PageBuilder, AFileThatCannotBeWrittenIsReportedWithoutTheSuccessMessage) {
    TempDir dir;
    FakePlatform platform;
    platform.saveAnswers.push_back(dir.file("missing-folder/page.htm"));
    PageFields f;
    f.title = "Acme";
    f.homeUrl = "";
    EXPECT_EQ(generatePage(f, kMaker, platform), "");
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_NE(platform.messages[0].find("missing-folder/page.htm"), std::string::npos);
    EXPECT_EQ(platform.messages[0].find("has been created"), std::string::npos);
    EXPECT_FALSE(test::exists(dir.file("missing-folder/page.htm")));
}

TEST(PageBuilder, EnteringThePageTakesTitleKeywordsAndDescriptionFromTheSite) {
    SiteRecord site;
    site.title = "Acme";
    // The site holds 18 keywords, two more than the page fields keep.
    for (std::size_t i = 0; i < 18; ++i)
        site.keys[i] = "k" + std::to_string(i + 1);
    site.description = "First line\r\nsecond line\n\nlast";

    PageFields f;
    f.title = "edited";
    f.keys[15] = "edited";
    f.homeUrl = "http://home.test/";
    f.image = "logo.gif";
    f.autoForward = true;
    enterPageBuilder(f, site);

    EXPECT_EQ(f.title, "Acme");
    EXPECT_EQ(f.keys[0], "k1");
    EXPECT_EQ(f.keys[15], "k16");
    // Each line break becomes one space, with CRLF counting as one: "\r\n" gives a single space,
    // and "\n\n" gives two.
    EXPECT_EQ(f.description, "First line second line  last");
    // Home URL, image and forwarding are not taken from the site, so the values set before stay as
    // they were.
    EXPECT_EQ(f.homeUrl, "http://home.test/");
    EXPECT_EQ(f.image, "logo.gif");
    EXPECT_TRUE(f.autoForward);
    // Keywords 17 and 18 never reach the page.
    EXPECT_EQ(buildPage(f, kMaker).find("k17"), std::string::npos);
}

} // namespace
} // namespace veltrop
