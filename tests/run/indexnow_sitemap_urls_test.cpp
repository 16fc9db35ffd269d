// Sitemaps in the encodings they are written in and with URLs that cannot be posted as they
// stand, read and posted by a submission run to a strict IndexNow endpoint: which URLs go
// out, which are left out with what reason, and that the endpoint accepts every request.
#include "tests/run/indexnow_run_fixture.h"

#include <gtest/gtest.h>

namespace veltrop::test {
namespace {

constexpr const char* kKey = "abcd1234abcd1234";

// UTF-8 text (of code points below U+10000) as UTF-16, little- or big-endian, with a
// byte-order mark.
std::string utf16(std::string_view text, bool bigEndian) {
    std::string out = bigEndian ? "\xfe\xff" : "\xff\xfe";
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        unsigned unit = c;
        std::size_t length = 1;
        if (c >= 0xe0)
            unit = c & 0x0f, length = 3;
        else if (c >= 0xc0)
            unit = c & 0x1f, length = 2;
        for (std::size_t k = 1; k < length; ++k)
            unit = (unit << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3f);
        i += length;
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xff);
        out += bigEndian ? high : low;
        out += bigEndian ? low : high;
    }
    return out;
}

// A sitemap of the locs, with the XML declaration's encoding (none when empty).
std::string sitemapOf(const std::vector<std::string>& locs, const std::string& encoding = "") {
    std::string xml = "<?xml version=\"1.0\"" +
                      (encoding.empty() ? std::string() : " encoding=\"" + encoding + "\"") +
                      "?>\n<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n";
    for (const auto& loc : locs)
        xml += "<url><loc>" + loc + "</loc></url>\n";
    return xml + "</urlset>\n";
}

// The URLs a request carries: its url parameter (a GET) or its urlList (a POST of the
// program's JSON, whose URLs hold no quote and no backslash).
std::vector<std::string> urlsOf(const IndexNowPeer::Request& request) {
    std::vector<std::string> urls;
    if (request.method == "GET") {
        const auto from = request.target.find("?url=") + 5;
        const std::string encoded = request.target.substr(from, request.target.find('&') - from);
        std::string url;
        for (std::size_t i = 0; i < encoded.size(); ++i) {
            if (encoded[i] == '%' && i + 2 < encoded.size()) {
                url += static_cast<char>(std::stoi(encoded.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                url += encoded[i] == '+' ? ' ' : encoded[i];
            }
        }
        urls.push_back(url);
        return urls;
    }
    const auto list = request.body.find("\"urlList\":[");
    if (list == std::string::npos)
        return urls;
    for (std::size_t at = request.body.find('"', list + 11); at != std::string::npos;) {
        const auto end = request.body.find('"', at + 1);
        urls.push_back(request.body.substr(at + 1, end - at - 1));
        at = request.body.find('"', end + 1);
    }
    return urls;
}

// The strict endpoint, with the key file at the site's root and in /blog/.
class IndexNowSitemapUrls : public IndexNowRun {
protected:
    void SetUp() override {
        IndexNowRun::SetUp();
        peer.setStrict();
        peer.putFile(std::string(kKey) + ".txt", kKey);
        peer.putFile("blog/" + std::string(kKey) + ".txt", std::string(kKey) + "\n");
    }

    // A run that reads the sitemap file, forced or not.
    RunEnd runSitemap(const std::string& bytes, bool force) {
        writeBytes(fx.app.file("sitemap.xml"), bytes);
        IndexNowInputs inputs;
        inputs.sitemapSource = fx.app.file("sitemap.xml");
        inputs.force = force;
        return run(std::move(inputs));
    }
};

TEST_F(IndexNowSitemapUrls, EachSitemapPostsItsGoodUrlsInUtf8AndListsTheOthersWithWhy) {
    const std::string site = "https://www.site.example/";
    const struct {
        std::string what;
        std::string sitemap;
        std::string keyLocation;
        std::vector<std::string> posted; // in UTF-8, in the order posted
        std::string note;                // the posted engine's outcome
        // The error log entry that lists the URLs left out as faulty; empty: no entry.
        std::vector<std::string> logged;
    } cases[] = {
        {"ISO-8859-1",
         sitemapOf({site + "caf\xe9", site + "a"}, "ISO-8859-1"),
         "",
         {site + "caf\xc3\xa9", site + "a"},
         "2 URLs posted",
         {}},
        {"windows-1252",
         sitemapOf({site + "\x93quoted\x94", site + "b"}, "windows-1252"),
         "",
         {site + "\xe2\x80\x9cquoted\xe2\x80\x9d", site + "b"},
         "2 URLs posted",
         {}},
        {"UTF-16 little-endian",
         utf16(sitemapOf({site + "\xc3\xbc"
                                 "ber",
                          site + "c"},
                         "UTF-16"),
               false),
         "",
         {site + "\xc3\xbc"
                 "ber",
          site + "c"},
         "2 URLs posted",
         {}},
        {"UTF-16 big-endian",
         utf16(sitemapOf({site + "\xc3\xbc"
                                 "ber",
                          site + "d"},
                         "UTF-16"),
               true),
         "",
         {site + "\xc3\xbc"
                 "ber",
          site + "d"},
         "2 URLs posted",
         {}},
        {"dirty URLs",
         sitemapOf({site + "a b", site + "a\tb",
                    site + "a\x7f"
                           "b",
                    site + "bad\xff", site + "ok"},
                   "UTF-8"),
         "",
         {site + "ok"},
         "1 URL posted; 3 left out, with a blank or a control character, or longer than 2048 "
         "characters; 1 left out, not valid UTF-8",
         {"IndexNow URLs Left Out: IndexNow", site + "a b - with a blank or a control character",
          site + "a\\x09b - with a blank or a control character",
          site + "a\\x7Fb - with a blank or a control character",
          site + "bad\\xFF - not valid UTF-8"}},
        {"a backslash before the path",
         sitemapOf({"http://evil.example\\@www.site.example/", site + "e"}),
         "",
         {site + "e"},
         "1 URL posted; 1 left out, with a backslash before its path, where browsers end the "
         "host",
         {"IndexNow URLs Left Out: IndexNow",
          "http://evil.example\\@www.site.example/ - with a backslash before its path, where "
          "browsers end the host"}},
        {"user information naming the site",
         sitemapOf({"https://www.site.example@evil.example/", site + "f"}),
         "",
         {site + "f"},
         "1 URL posted; 1 left out, of another host",
         {}},
        {"a port beyond 65535",
         sitemapOf({"https://www.site.example:99999/", site + "g"}),
         "",
         {site + "g"},
         "1 URL posted; 1 left out, not a valid URL",
         {"IndexNow URLs Left Out: IndexNow",
          "https://www.site.example:99999/ - not a valid URL (Port number was not a decimal "
          "number between 0 and 65535)"}},
        {"a relative loc",
         sitemapOf({"/page.html", site + "h"}),
         "",
         {site + "h"},
         "1 URL posted; 1 left out, not a full URL",
         {"IndexNow URLs Left Out: IndexNow", "/page.html - not a full URL"}},
        {"a key in a sub-folder",
         sitemapOf({site + "blog/a", site + "shop/b", site + "blog/sub/c", site + "blog/../shop/d",
                    site + "blog/%2e%2E/shop/e"}),
         site + "blog/" + kKey + ".txt",
         {site + "blog/a", site + "blog/sub/c"},
         "2 URLs posted; 3 left out, outside the folder of the key location, which its key file "
         "does not cover",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ErrorLog(fx.errorLogPath()).clear();
        fx.site.indexNowKeyLocation = c.keyLocation;
        const std::size_t before = peer.requests().size();
        EXPECT_EQ(runSitemap(c.sitemap, true), RunEnd::Completed);

        const auto requests = peer.requests();
        std::vector<std::string> posted;
        for (std::size_t i = before; i < requests.size(); ++i) {
            EXPECT_EQ(requests[i].verdict, "200") << requests[i].body;
            for (auto& url : urlsOf(requests[i]))
                posted.push_back(std::move(url));
        }
        EXPECT_EQ(posted, c.posted);
        EXPECT_EQ(lastOutcome().outcome, Outcome::Posted) << lastOutcome().failureText;
        EXPECT_EQ(lastOutcome().note, c.note);
        std::string entry;
        for (const auto& line : c.logged)
            entry += line + "\r\n";
        const std::string log = fx.errorLog();
        if (entry.empty())
            EXPECT_EQ(log.find("IndexNow URLs Left Out"), std::string::npos) << log;
        else
            EXPECT_NE(log.find(errorLogSeparator() + "\r\n" + entry), std::string::npos) << log;
    }
}

// A sitemap whose every URL is faulty sends nothing; the reasons and the list of URLs go to
// the error log.
TEST_F(IndexNowSitemapUrls, OnlyFaultyUrlsSendNothingAndTheLogListsThem) {
    EXPECT_EQ(runSitemap(sitemapOf({"http://evil.example\\@www.site.example/a",
                                    "https://www.site.example/\xfe"}),
                         false),
              RunEnd::Completed);
    EXPECT_TRUE(peer.requests().empty());
    const std::string reason = "Nothing sent: 1 sitemap URL not valid UTF-8; 1 sitemap URL with a "
                               "backslash before its path, where browsers end the host";
    EXPECT_EQ(lastOutcome().note, reason);
    const std::string log = fx.errorLog();
    EXPECT_NE(log.find("IndexNow URLs Left Out: IndexNow\r\n"
                       "http://evil.example\\@www.site.example/a - with a backslash before its "
                       "path, where browsers end the host\r\n"
                       "https://www.site.example/\\xFE - not valid UTF-8\r\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("IndexNow Not Sent: IndexNow\r\n" + reason + "\r\n"), std::string::npos)
        << log;
}

// A key location that cannot serve the site (stored before the rule, or written into a
// profile by hand) sends nothing: the engine fails with the rule.
TEST_F(IndexNowSitemapUrls, AStoredKeyLocationThatCannotServeTheSiteSendsNothing) {
    const struct {
        std::string location;
        std::string says;
    } cases[] = {
        {"https://other.example/" + std::string(kKey) + ".txt",
         "is on the host other.example, not on the site's host www.site.example"},
        {"https://www.site.example/caf\xe9/" + std::string(kKey) + ".txt",
         "cannot be used, not valid UTF-8"},
        {"http://other.example\\@www.site.example/" + std::string(kKey) + ".txt",
         "cannot be used, with a backslash before its path"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        fx.site.indexNowKeyLocation = c.location;
        EXPECT_EQ(run(sitemap({"https://www.site.example/a", "https://www.site.example/b"})),
                  RunEnd::Completed);
        EXPECT_TRUE(peer.requests().empty());
        EXPECT_EQ(lastOutcome().outcome, Outcome::Failed);
        EXPECT_NE(lastOutcome().failureText.find(c.says), std::string::npos)
            << lastOutcome().failureText;
    }
}

} // namespace
} // namespace veltrop::test
