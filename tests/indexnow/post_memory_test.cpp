// The memory of IndexNow posts in the application folder's database: what it keeps across
// opens, what it writes, and the one-time takeover of the file earlier versions kept.
#include "core/base/app_database.h"
#include "core/base/app_dir.h"
#include "core/base/database.h"
#include "core/base/files.h"
#include "core/indexnow/post_memory.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace veltrop {
namespace {

const std::string e1 = "https://e1.example/indexnow";
const std::string e2 = "https://e2.example/indexnow";

TEST(PostMemoryStore, KeepsPostsPerEndpointAcrossOpens) {
    test::TempDir app;
    const AppDir dir(app.path());
    {
        PostMemory memory(dir);
        EXPECT_EQ(memory.size(), 0u);
        const std::vector<std::string_view> urls{"https://s.example/a", "https://s.example/b"};
        memory.record(e1, urls, 1000);
        memory.record(e2, {urls.begin(), 1}, 2000);
        memory.record(e1, {urls.begin(), 1}, 3000);
        // A URL with a tab or a line break is remembered as posted, whole.
        const std::vector<std::string_view> odd{"https://s.example/x\ty", "https://s.example/\r\n"};
        memory.record(e2, odd, 4000);
    }
    EXPECT_TRUE(test::exists(dir.path(kDatabaseFile)));
    const PostMemory memory(dir);
    EXPECT_EQ(memory.size(), 5u);
    EXPECT_EQ(memory.lastPosted(e1, "https://s.example/a"), 3000);
    EXPECT_EQ(memory.lastPosted(e1, "https://s.example/b"), 1000);
    EXPECT_EQ(memory.lastPosted(e2, "https://s.example/a"), 2000);
    EXPECT_FALSE(memory.lastPosted(e2, "https://s.example/b"));
    EXPECT_EQ(memory.lastPosted(e2, "https://s.example/x\ty"), 4000);
    EXPECT_EQ(memory.lastPosted(e2, "https://s.example/\r\n"), 4000);
    EXPECT_FALSE(memory.lastPosted(e2, "https://s.example/x"));
    EXPECT_FALSE(memory.lastPosted("https://e3.example/indexnow", "https://s.example/a"));
}

TEST(PostMemoryStore, ATabOrLineBreakForgesNoPost) {
    // In a store of lines these would add lines that say a URL never posted was; each is
    // one URL (or one endpoint) here, remembered whole.
    test::TempDir app;
    const AppDir dir(app.path());
    const std::string e = "https://e.example/indexnow";
    const std::string forged = "\t" + e + "\thttps://s.example/never";
    const std::vector<std::string> urls = {
        "https://s.example/a\r\n9" + forged, "https://s.example/b\n9" + forged,
        "https://s.example/c\r9" + forged, "https://s.example/d" + forged};
    const std::string forgedEndpoint = e + "\r\n9\t" + e;
    {
        PostMemory memory(dir);
        const std::vector<std::string_view> views(urls.begin(), urls.end());
        memory.record(e, views, 1000);
        const std::vector<std::string_view> fine{"https://s.example/fine"};
        memory.record(forgedEndpoint, fine, 2000);
    }
    const PostMemory memory(dir);
    EXPECT_EQ(memory.size(), 5u);
    EXPECT_FALSE(memory.lastPosted(e, "https://s.example/never"));
    EXPECT_FALSE(memory.lastPosted(e, "https://s.example/fine"));
    EXPECT_EQ(memory.lastPosted(forgedEndpoint, "https://s.example/fine"), 2000);
    for (const auto& url : urls)
        EXPECT_EQ(memory.lastPosted(e, url), 1000) << url;
}

TEST(PostMemoryStore, ManyUrlsRoundTripAndReadingWritesNothing) {
    test::TempDir app;
    const AppDir dir(app.path());
    std::vector<std::string> urls;
    urls.reserve(5000);
    for (int i = 0; i < 5000; ++i)
        urls.push_back("https://s.example/page/" + std::to_string(i));
    const std::vector<std::string_view> views(urls.begin(), urls.end());
    {
        PostMemory memory(dir);
        memory.record(e1, views, 1000);
        memory.record(e2, {views.begin(), 2500}, 2000);
    }
    const std::string path = dir.path(kDatabaseFile);
    const std::string first = test::readBytes(path);
    {
        const PostMemory memory(dir);
        EXPECT_EQ(memory.size(), 7500u);
        const auto posts = memory.postsTo(e2);
        for (std::size_t i = 0; i < urls.size(); i += 499) {
            EXPECT_EQ(memory.lastPosted(e1, urls[i]), 1000) << urls[i];
            EXPECT_EQ(posts.lastPosted(urls[i]),
                      i < 2500 ? std::optional<std::int64_t>(2000) : std::nullopt)
                << urls[i];
        }
        EXPECT_FALSE(memory.lastPosted(e1, "https://s.example/page/5000"));
    }
    // Nothing recorded: the database is as it was, and no journal is left beside it.
    EXPECT_EQ(test::readBytes(path), first);
    EXPECT_FALSE(test::exists(path + "-wal"));
    {
        // Posting the same URLs again changes their times and adds no row.
        PostMemory memory(dir);
        memory.record(e1, {views.begin() + 100, 3}, 5000);
        const std::vector<std::string_view> fresh{"https://s.example/new"};
        memory.record(e1, fresh, 5000);
        EXPECT_EQ(memory.size(), 7501u);
    }
    const PostMemory memory(dir);
    EXPECT_EQ(memory.size(), 7501u);
    EXPECT_EQ(memory.lastPosted(e1, urls[99]), 1000);
    EXPECT_EQ(memory.lastPosted(e1, urls[100]), 5000);
    EXPECT_EQ(memory.lastPosted(e1, urls[102]), 5000);
    EXPECT_EQ(memory.lastPosted(e1, urls[103]), 1000);
    EXPECT_EQ(memory.lastPosted(e1, "https://s.example/new"), 5000);
}

// URLs posted together, in whatever order, are kept as runs of their numbers in ascending
// order: those that follow each other share one row.
TEST(PostMemoryStore, UrlsPostedInAnyOrderKeepOneRowPerRunOfNumbers) {
    const auto url = [](std::string_view name) { return "https://s.example/" + std::string(name); };
    std::vector<std::string> fillers;
    for (int i = 10; i < 50; ++i)
        fillers.push_back(url("m" + std::to_string(i)));
    struct Case {
        std::string_view what;
        // Posted one after the other before, each at its own time: each its own run.
        std::vector<std::vector<std::string>> before;
        std::vector<std::string> again; // posted together at the end
        std::size_t rows;               // runs kept at the end
        std::string kept;               // posted first and not again, if any
    };
    const Case cases[] = {
        // Numbered 1 to 5, posted again from 5 down to 1: one run.
        {"close together, backwards",
         {{url("a")}, {url("b")}, {url("c")}, {url("d")}, {url("e")}},
         {url("e"), url("d"), url("c"), url("b"), url("a"), url("c")},
         1,
         ""},
        // z, c, b numbered 1, 2, 3, the fillers 4 to 43, a 44: a, b and c posted again are
        // the numbers 44, 3 and 2, far apart; 2 and 3 make one run.
        {"far apart",
         {{url("z")}, {url("c")}, {url("b")}, fillers, {url("a")}},
         {url("a"), url("b"), url("c")},
         4,
         url("z")},
    };
    for (const Case& c : cases) {
        test::TempDir app;
        const AppDir dir(app.path());
        std::int64_t when = 100;
        for (const auto& post : c.before) {
            const std::vector<std::string_view> views(post.begin(), post.end());
            PostMemory(dir).record(e1, views, when++);
        }
        const std::vector<std::string_view> again(c.again.begin(), c.again.end());
        PostMemory(dir).record(e1, again, 1000);
        const PostMemory memory(dir);
        for (const std::string_view u : again)
            EXPECT_EQ(memory.lastPosted(e1, u), 1000) << c.what << ": " << u;
        // The URL posted first and not again keeps its time.
        if (!c.kept.empty()) {
            EXPECT_EQ(memory.lastPosted(e1, c.kept), 100) << c.what;
        }
        const Database db = openAppDatabase(dir);
        Statement rows = db.prepare("SELECT count(*) FROM indexnow_posted");
        ASSERT_TRUE(rows.step());
        EXPECT_EQ(rows.int64(0), static_cast<std::int64_t>(c.rows)) << c.what;
    }
}

TEST(PostMemoryStore, TwoMemoriesOpenAtOnceKeepEachOthersPosts) {
    // As two programs on one folder: each read the memory before the other recorded.
    test::TempDir app;
    const AppDir dir(app.path());
    PostMemory first(dir);
    PostMemory second(dir);
    const auto firstPosts = first.postsTo(e1);
    EXPECT_FALSE(firstPosts.lastPosted("https://s.example/b"));
    const std::vector<std::string_view> a{"https://s.example/a"};
    const std::vector<std::string_view> b{"https://s.example/b"};
    first.record(e1, a, 100);
    second.record(e1, b, 200);
    for (const PostMemory* memory : {&first, &second}) {
        EXPECT_EQ(memory->size(), 2u);
        EXPECT_EQ(memory->lastPosted(e1, "https://s.example/a"), 100);
        EXPECT_EQ(memory->lastPosted(e1, "https://s.example/b"), 200);
    }
    // The first posts b too, which the other recorded after the first read what the
    // endpoint had: b keeps its one row and takes the new time.
    const std::vector<std::string_view> both{"https://s.example/b", "https://s.example/a"};
    first.record(e1, both, 300);
    for (const PostMemory* memory : {&first, &second}) {
        EXPECT_EQ(memory->size(), 2u);
        EXPECT_EQ(memory->lastPosted(e1, "https://s.example/a"), 300);
        EXPECT_EQ(memory->lastPosted(e1, "https://s.example/b"), 300);
    }
}

// Posting again rewrites the times of exactly the URLs posted, whatever their order and
// however the URLs of other endpoints and earlier posts lie among them.
TEST(PostMemoryStore, PostingAgainRewritesTheTimesOfThosePostedOnly) {
    test::TempDir app;
    const AppDir dir(app.path());
    const auto url = [](char c) { return "https://s.example/" + std::string(1, c); };
    const std::vector<std::string> names{url('a'), url('b'), url('c'), url('d'), url('e')};
    const std::vector<std::string_view> all(names.begin(), names.end());
    PostMemory memory(dir);
    memory.record(e1, {all.begin(), 3}, 100);     // a b c
    memory.record(e2, {all.begin() + 1, 1}, 200); // b for the other endpoint
    memory.record(e1, {all.begin() + 3, 2}, 300); // d e
    const std::vector<std::string_view> again{all[4], all[0], all[2], all[0]}; // e a c a
    memory.record(e1, again, 400);
    const PostMemory read(dir);
    struct Case {
        std::string_view endpoint;
        std::string_view url;
        std::int64_t posted;
    };
    const Case cases[] = {{e1, all[0], 400}, {e1, all[1], 100}, {e1, all[2], 400},
                          {e1, all[3], 300}, {e1, all[4], 400}, {e2, all[1], 200}};
    for (const Case& c : cases)
        EXPECT_EQ(read.lastPosted(c.endpoint, c.url), c.posted) << c.endpoint << " " << c.url;
    EXPECT_EQ(read.size(), 6u);
}

// URLs posted together keep one time for the run of their numbers: posting some of them
// again splits the runs it cuts into, and the URLs on either side keep their times.
TEST(PostMemoryStore, PostingPartOfARunAgainKeepsTheTimesAroundIt) {
    test::TempDir app;
    const AppDir dir(app.path());
    std::vector<std::string> names;
    for (char c = 'a'; c <= 'j'; ++c)
        names.push_back("https://s.example/" + std::string(1, c));
    struct Step {
        std::string_view posted; // the letters of the URLs posted
        std::int64_t when;
    };
    const Step steps[] = {{"abcdefghij", 100}, {"cd", 200},         {"a", 300},
                          {"j", 400},          {"bcde", 500},       {"dcb", 550},
                          {"eg", 700},         {"abcdefghij", 800}, {"fghi", 900}};
    std::map<std::string, std::int64_t> expected;
    for (const Step& step : steps) {
        std::vector<std::string_view> urls;
        for (const char c : step.posted)
            urls.emplace_back(names[static_cast<std::size_t>(c - 'a')]);
        {
            PostMemory memory(dir);
            memory.record(e1, urls, step.when);
        }
        for (const std::string_view url : urls)
            expected[std::string(url)] = step.when;
        const PostMemory memory(dir);
        const auto posts = memory.postsTo(e1);
        for (const auto& [url, when] : expected)
            EXPECT_EQ(posts.lastPosted(url), when) << url << " after " << step.posted;
    }
    // Times lost by hand (a database mended, say) read as never posted, and are written
    // again by the next post.
    openAppDatabase(dir).exec("DELETE FROM indexnow_posted");
    {
        PostMemory memory(dir);
        EXPECT_FALSE(memory.lastPosted(e1, names[0]));
        const std::vector<std::string_view> two{names[0], names[5]};
        memory.record(e1, two, 1000);
    }
    const PostMemory memory(dir);
    EXPECT_EQ(memory.lastPosted(e1, names[0]), 1000);
    EXPECT_EQ(memory.lastPosted(e1, names[5]), 1000);
    EXPECT_FALSE(memory.lastPosted(e1, names[1]));
    EXPECT_EQ(memory.size(), 10u);
}

// A database of the version that kept one row per endpoint and URL with its text: opening
// it moves the rows over, every post reads as it did, and what is posted next is kept
// beside them.
TEST(PostMemoryStore, TheRowsOfTheEarlierLayoutReadTheSame) {
    test::TempDir app;
    const AppDir dir(app.path());
    test::makeDirs(app.file("sites"));
    {
        Database db(dir.path(kDatabaseFile), appSchemaSteps().first(4));
        db.exec("INSERT INTO indexnow_endpoints(id, address) VALUES (3, '" + e2 + "'), (7, '" + e1 +
                "');"
                "INSERT INTO indexnow_posts(endpoint, url, posted) VALUES "
                "(7, 'https://s.example/b', 20), (7, 'https://s.example/a', 10), "
                "(7, 'https://s.example/d', 20), (7, 'https://s.example/c', 20), "
                "(3, 'https://s.example/a', 30), (3, 'https://s.example/x\ty', 40)");
    }
    struct Case {
        std::string_view endpoint;
        std::string_view url;
        std::optional<std::int64_t> moved;  // read after the rows moved over
        std::optional<std::int64_t> posted; // read after c, e and a were posted at 50
    };
    const Case cases[] = {{e1, "https://s.example/a", 10, 50},
                          {e1, "https://s.example/b", 20, 20},
                          {e1, "https://s.example/c", 20, 50},
                          {e1, "https://s.example/d", 20, 20},
                          {e1, "https://s.example/e", std::nullopt, 50},
                          {e2, "https://s.example/a", 30, 30},
                          {e2, "https://s.example/x\ty", 40, 40},
                          {e2, "https://s.example/b", std::nullopt, std::nullopt}};
    {
        PostMemory memory(dir);
        EXPECT_EQ(memory.size(), 6u);
        for (const Case& c : cases)
            EXPECT_EQ(memory.lastPosted(c.endpoint, c.url), c.moved) << c.endpoint << c.url;
        const std::vector<std::string_view> urls{"https://s.example/c", "https://s.example/e",
                                                 "https://s.example/a"};
        memory.record(e1, urls, 50);
    }
    {
        const PostMemory memory(dir);
        EXPECT_EQ(memory.size(), 7u);
        for (const Case& c : cases)
            EXPECT_EQ(memory.lastPosted(c.endpoint, c.url), c.posted) << c.endpoint << c.url;
    }
    // The old table stays for an earlier version of the program, empty.
    const Database db = openAppDatabase(dir);
    Statement old = db.prepare("SELECT count(*) FROM indexnow_posts");
    ASSERT_TRUE(old.step());
    EXPECT_EQ(old.int64(0), 0);
}

// The file earlier versions kept is taken over once: its lines (sorted or in the order of
// posting, one endpoint and URL twice, any line ends, lines not in its form) go into the
// database, the latest time counting, and the file is renamed.
TEST(PostMemoryTakeover, TheOldFileIsImportedOnceAndRenamed) {
    test::TempDir app;
    const AppDir dir(app.path());
    const std::string old = dir.path(kOldIndexNowMemoryFile);
    const std::string oldLines = "300\thttps://a.example/in\thttps://s.example/x\r\n"
                                 "100\thttps://a.example/in\thttps://s.example/y\n"
                                 "200\thttps://b.example/in\thttps://s.example/x\r"
                                 "50\thttps://b.example/in\thttps://s.example/x\r\n"
                                 "400\thttps://b.example/in\thttps://s.example/x\ty\r\n"
                                 "\r\n"
                                 "garbage\r\n"
                                 "x\tonly-two\r\n"
                                 "12a\thttps://b.example/in\thttps://s.example/z\r\n"
                                 "700\thttps://a.example/in\thttps://s.example/kept\r\n";
    test::writeBytes(old, oldLines);
    {
        // A post recorded since, later than the file's, stays; an earlier one gives way.
        PostMemory memory(dir);
        EXPECT_EQ(memory.size(), 5u);
        const std::vector<std::string_view> urls{"https://s.example/kept", "https://s.example/y"};
        memory.record("https://a.example/in", {urls.begin(), 1}, 900);
    }
    EXPECT_FALSE(test::exists(old));
    EXPECT_EQ(test::readBytes(dir.path(kTakenOverIndexNowMemoryFile)), oldLines);
    test::writeBytes(old, "800\thttps://a.example/in\thttps://s.example/kept\r\n"
                          "20\thttps://a.example/in\thttps://s.example/x\r\n"
                          "5\thttps://c.example/in\thttps://s.example/x\r\n");
    // A file put back is taken over again: the latest time counts.
    {
        const PostMemory memory(dir);
        EXPECT_EQ(memory.size(), 6u);
        EXPECT_EQ(memory.lastPosted("https://a.example/in", "https://s.example/x"), 300);
        EXPECT_EQ(memory.lastPosted("https://a.example/in", "https://s.example/y"), 100);
        EXPECT_EQ(memory.lastPosted("https://b.example/in", "https://s.example/x"), 200);
        EXPECT_EQ(memory.lastPosted("https://b.example/in", "https://s.example/x\ty"), 400);
        EXPECT_FALSE(memory.lastPosted("https://b.example/in", "https://s.example/z"));
        EXPECT_EQ(memory.lastPosted("https://a.example/in", "https://s.example/kept"), 900);
        EXPECT_EQ(memory.lastPosted("https://c.example/in", "https://s.example/x"), 5);
    }
    // The renamed file is not read again.
    test::writeBytes(dir.path(kTakenOverIndexNowMemoryFile),
                     "999\thttps://a.example/in\thttps://s.example/y\r\n"
                     "999\thttps://d.example/in\thttps://s.example/y\r\n");
    const PostMemory memory(dir);
    EXPECT_EQ(memory.lastPosted("https://a.example/in", "https://s.example/y"), 100);
    EXPECT_EQ(memory.size(), 6u);
}

} // namespace
} // namespace veltrop
