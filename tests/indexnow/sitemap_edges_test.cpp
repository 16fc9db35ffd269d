// Sitemaps at the edges: indexes that name something other than a web address, the limits
// on URLs and bytes at and just past their values, namespace prefixes, and gzip streams
// broken part-way.
#include "tests/indexnow/sitemap_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace veltrop::test {
namespace {

constexpr const char* kNamespace = "http://www.sitemaps.org/schemas/sitemap/0.9";

std::string sitemapIndex(const std::vector<std::string>& locs) {
    std::string xml =
        std::string("<?xml version=\"1.0\"?>\n<sitemapindex xmlns=\"") + kNamespace + "\">\n";
    for (const auto& loc : locs)
        xml += "  <sitemap><loc>" + loc + "</loc></sitemap>\n";
    return xml + "</sitemapindex>\n";
}

// A sitemap of URLs https://s.example/<name> for each name.
std::string pages(const std::vector<std::string>& names) {
    std::vector<std::string> items;
    items.reserve(names.size());
    for (const auto& name : names)
        items.push_back("<loc>https://s.example/" + name + "</loc>");
    return urlset(items);
}

// The sitemap of pages, made exactly size bytes long with blanks before its end tag.
std::string sizedTo(const std::vector<std::string>& names, std::size_t size) {
    std::string xml = pages(names);
    const std::size_t end = xml.rfind("</urlset>");
    EXPECT_LE(xml.size(), size);
    xml.insert(end, size - xml.size(), ' ');
    return xml;
}

std::vector<std::string> locsOf(const std::vector<SitemapUrl>& urls) {
    std::vector<std::string> out;
    out.reserve(urls.size());
    for (const auto& url : urls)
        out.push_back(url.loc);
    return out;
}

TEST_F(Sitemaps, AnIndexNamesWebAddressesOnlyNeverALocalFile) {
    // A file that would read well as a sitemap, so that reading it could not pass for a
    // refusal.
    writeBytes(dir.file("part.xml"), pages({"local"}));
    const std::vector<std::string> locs = {dir.file("part.xml"), "/etc/hostname", "part2.xml",
                                           "file:///etc/hostname", "ftp://127.0.0.1/s.xml"};
    for (const auto& loc : locs) {
        SCOPED_TRACE(loc);
        // Before the named sitemap, one the index may name: its URLs are not kept either.
        const std::string index = sitemapIndex({site.url("/good.xml"), loc});
        site.putFile("good.xml", pages({"good"}));
        site.putFile("index.xml", index);
        writeBytes(dir.file("index.xml"), index);
        for (const std::string& source : {site.url("/index.xml"), dir.file("index.xml")}) {
            EXPECT_EQ(errorOf(source), "The sitemap " + source + " names " + loc +
                                           ", which is not an http or https URL");
        }
    }
}

TEST_F(Sitemaps, UrlsAreCountedPerDocumentAndAcrossAnIndex) {
    site.putFile("a.xml", pages({"1", "2"}));
    site.putFile("b.xml", pages({"3", "4"}));
    site.putFile("a-again.xml", pages({"2", "1"}));
    site.putFile("two.xml", sitemapIndex({site.url("/a.xml"), site.url("/b.xml")}));
    site.putFile("repeats.xml", sitemapIndex({site.url("/a.xml"), site.url("/a-again.xml")}));
    writeBytes(dir.file("three.xml"), pages({"1", "2", "3"}));
    writeBytes(dir.file("four.xml"), pages({"1", "2", "3", "4"}));
    SitemapLimits three;
    three.maxUrls = 3;
    EXPECT_EQ(read(dir.file("three.xml"), three).size(), 3u);
    EXPECT_EQ(errorOf(dir.file("four.xml"), three),
              "The sitemap " + dir.file("four.xml") + " lists more than 3 URLs");

    SitemapLimits one;
    one.maxUrls = 1;
    EXPECT_EQ(errorOf(dir.file("three.xml"), one),
              "The sitemap " + dir.file("three.xml") + " lists more than 1 URL");
    EXPECT_EQ(errorOf(site.url("/two.xml"), one),
              "The sitemap " + site.url("/a.xml") + " lists more than 1 URL");
    site.putFile("ones.xml", sitemapIndex({site.url("/one.xml"), site.url("/other.xml")}));
    site.putFile("one.xml", pages({"1"}));
    site.putFile("other.xml", pages({"2"}));
    EXPECT_EQ(errorOf(site.url("/ones.xml"), one),
              "The sitemap " + site.url("/other.xml") + ": more than 1 URL in all");

    SitemapLimits two;
    two.maxUrls = 2;
    // Each document keeps to the limit; together they do not.
    EXPECT_EQ(errorOf(site.url("/two.xml"), two),
              "The sitemap " + site.url("/b.xml") + ": more than 2 URLs in all");
    // A URL listed twice counts once.
    EXPECT_EQ(locsOf(read(site.url("/repeats.xml"), two)),
              (std::vector<std::string>{"https://s.example/1", "https://s.example/2"}));

    // The sitemaps an index names have a limit of their own, whatever the URLs'.
    SitemapLimits oneSitemap;
    oneSitemap.maxSitemaps = 1;
    EXPECT_EQ(errorOf(site.url("/two.xml"), oneSitemap),
              "The sitemap " + site.url("/two.xml") + " lists more than 1 sitemap");
    SitemapLimits twoSitemaps;
    twoSitemaps.maxSitemaps = 2;
    twoSitemaps.maxUrls = 4;
    EXPECT_EQ(read(site.url("/two.xml"), twoSitemaps).size(), 4u);
}

TEST_F(Sitemaps, ADocumentOfExactlyTheSizeLimitIsRead) {
    constexpr std::size_t kLimit = 4096;
    SitemapLimits limits;
    limits.maxBytes = kLimit;
    const std::string atLimit = sizedTo({"a"}, kLimit);
    const std::string overLimit = sizedTo({"a"}, kLimit + 1);
    ASSERT_EQ(atLimit.size(), kLimit);
    writeBytes(dir.file("at.xml"), atLimit);
    writeBytes(dir.file("over.xml"), overLimit);
    site.putFile("at.xml", atLimit);
    site.putFile("over.xml", overLimit);
    // Unpacked to exactly the limit, and to one byte more.
    writeBytes(dir.file("at.xml.gz"), gzipped(atLimit));
    writeBytes(dir.file("over.xml.gz"), gzipped(overLimit));
    for (const std::string& source :
         {dir.file("at.xml"), site.url("/at.xml"), dir.file("at.xml.gz")}) {
        SCOPED_TRACE(source);
        EXPECT_EQ(errorOf(source, limits), "(no error)");
        EXPECT_EQ(locsOf(read(source, limits)), std::vector<std::string>{"https://s.example/a"});
    }
    const struct {
        std::string source;
        std::string says;
    } over[] = {
        {dir.file("over.xml"), " is larger than 4 KB"},
        {site.url("/over.xml"), " is larger than 4 KB"},
        {dir.file("over.xml.gz"), " unpacks to more than 4 KB"},
    };
    for (const auto& c : over)
        EXPECT_EQ(errorOf(c.source, limits), "The sitemap " + c.source + c.says);
}

TEST(Gunzip, UnpacksToAtMostTheLimitAcrossManyBuffers) {
    // Larger than the unpacker's buffer, so that the limit falls part-way through one.
    std::string text;
    for (int i = 0; text.size() < 200000; ++i)
        text += "line " + std::to_string(i) + "\n";
    const std::string packed = gzipped(text);
    EXPECT_EQ(gunzip(packed, text.size(), "t.gz"), text);
    try {
        gunzip(packed, text.size() - 1, "t.gz");
        ADD_FAILURE() << "unpacked past the limit";
    } catch (const SitemapError& e) {
        EXPECT_EQ(std::string(e.what()), "The sitemap t.gz unpacks to more than 200001 bytes");
    }
}

TEST(Gunzip, AStreamBrokenPartWayOrCutShortIsRefused) {
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "<url><loc>https://s.example/" + std::to_string(i) + "</loc></url>\n";
    const std::string packed = gzipped(text);
    // Eight bytes of the middle of the data zeroed: it unpacks to something else, which
    // the check at the end tells.
    std::string broken = packed;
    std::fill_n(broken.begin() + static_cast<std::ptrdiff_t>(packed.size() / 2), 8, '\0');
    std::string badCheck = packed;
    badCheck[packed.size() - 8] = static_cast<char>(packed[packed.size() - 8] ^ 1); // the CRC
    const std::string refused = "The sitemap t.gz is not a valid gzip file: ";
    const std::string cutShort = refused + "the data is cut short";
    const struct {
        std::string bytes;
        bool cut; // cut short, or else broken (the unpacker's reason follows)
    } cases[] = {
        {broken, false},
        {badCheck, false},
        {packed.substr(0, packed.size() / 2), true},
        {packed.substr(0, packed.size() - 4), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.size());
        try {
            const std::string out = gunzip(c.bytes, 10 * text.size(), "t.gz");
            ADD_FAILURE() << "unpacked " << out.size() << " bytes";
        } catch (const SitemapError& e) {
            const std::string message = e.what();
            if (c.cut) {
                EXPECT_EQ(message, cutShort);
            } else {
                EXPECT_EQ(message.rfind(refused, 0), 0u) << message;
                EXPECT_GT(message.size(), refused.size()) << message;
                EXPECT_NE(message, cutShort);
            }
        }
    }
}

TEST_F(Sitemaps, ElementsAreTheSitemapsByTheirNamespaceWhateverTheirPrefix) {
    const std::string ns = kNamespace;
    site.putFile("p.xml", "<s:urlset xmlns:s=\"" + ns +
                              "\"><s:url><s:loc>https://s.example/in-index</s:loc>"
                              "</s:url></s:urlset>");
    const struct {
        std::string name;
        std::string xml;
        std::vector<SitemapUrl> urls;
    } cases[] = {
        {"prefixed.xml",
         "<?xml version=\"1.0\"?><s:urlset xmlns:s=\"" + ns +
             "\"><s:url><s:loc>https://s.example/a</s:loc><s:lastmod>2026-12-17</s:lastmod>"
             "</s:url><s:url><s:loc>https://s.example/b</s:loc></s:url></s:urlset>",
         {{"https://s.example/a", 1797465600}, {"https://s.example/b", std::nullopt}}},
        {"prefixed-index.xml",
         "<sm:sitemapindex xmlns:sm=\"" + ns + "\"><sm:sitemap><sm:loc>" + site.url("/p.xml") +
             "</sm:loc></sm:sitemap></sm:sitemapindex>",
         {{"https://s.example/in-index", std::nullopt}}},
        // The root written with a prefix, the entries in the default namespace: the same.
        {"mixed.xml",
         "<s:urlset xmlns:s=\"" + ns + "\" xmlns=\"" + ns +
             "\"><url><loc>https://s.example/c</loc></url></s:urlset>",
         {{"https://s.example/c", std::nullopt}}},
        // Elements of other vocabularies that share the local names are not the sitemap's.
        {"extensions.xml",
         "<urlset xmlns=\"" + ns +
             "\" xmlns:pic=\"http://example.org/pictures\"><url>"
             "<pic:loc>https://s.example/photo.jpg</pic:loc>"
             "<pic:lastmod>2020-01-01</pic:lastmod>"
             "<loc>https://s.example/d</loc><lastmod>2026-12-17</lastmod></url>"
             "<pic:url><loc>https://s.example/not-a-page</loc></pic:url></urlset>",
         {{"https://s.example/d", 1797465600}}},
        // A declaration on an inner element holds there only.
        {"inner-declaration.xml",
         "<urlset xmlns=\"" + ns +
             "\"><url xmlns:x=\"http://example.org/x\"><x:loc>https://s.example/x</x:loc>"
             "<loc>https://s.example/e</loc></url><url><loc>https://s.example/f</loc></url>"
             "</urlset>",
         {{"https://s.example/e", std::nullopt}, {"https://s.example/f", std::nullopt}}},
        // The default namespace declared anew inside an entry, or on it.
        {"default-redeclared.xml",
         "<urlset xmlns=\"" + ns +
             "\"><url><loc xmlns=\"http://example.org/x\">https://s.example/x</loc>"
             "<loc>https://s.example/h</loc></url>"
             "<url xmlns=\"http://example.org/x\"><loc>https://s.example/y</loc></url>"
             "<url xmlns=\"" +
             ns + "\"><loc>https://s.example/i</loc></url></urlset>",
         {{"https://s.example/h", std::nullopt}, {"https://s.example/i", std::nullopt}}},
        // An entry written with a prefix of its own that declares another default
        // namespace: its unprefixed children are in that one, not the sitemap's.
        {"entry-redeclares-default.xml",
         "<urlset xmlns=\"" + ns + "\"><p:url xmlns:p=\"" + ns +
             "\" xmlns=\"http://example.org/x\"><loc>https://s.example/x</loc>"
             "<p:loc>https://s.example/j</p:loc></p:url></urlset>",
         {{"https://s.example/j", std::nullopt}}},
        // Without any declaration the names alone decide, as before.
        {"plain.xml",
         "<urlset><url><loc>https://s.example/g</loc></url></urlset>",
         {{"https://s.example/g", std::nullopt}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(dir.file(c.name), c.xml);
        EXPECT_EQ(errorOf(dir.file(c.name)), "(no error)");
        EXPECT_EQ(read(dir.file(c.name)), c.urls);
    }
}

} // namespace
} // namespace veltrop::test

namespace veltrop::test {
namespace {

// A sitemap of one loc, with the declaration's encoding (none when empty).
std::string oneLoc(const std::string& loc, const std::string& encoding) {
    return "<?xml version=\"1.0\"" +
           (encoding.empty() ? std::string() : " encoding='" + encoding + "'") +
           "?><urlset><url><loc>" + loc + "</loc></url></urlset>";
}

// UTF-16 of ASCII text, little- or big-endian, with the byte-order mark when asked.
std::string asciiUtf16(std::string_view text, bool bigEndian, bool mark) {
    std::string out = mark ? (bigEndian ? "\xfe\xff" : "\xff\xfe") : "";
    for (const char c : text)
        out += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    return out;
}

std::string euros(std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i)
        out += "\xe2\x82\xac";
    return out;
}

TEST(SitemapEncodings, ReadInTheirEncodingOrRefusedNamingIt) {
    const std::string page = "https://s.example/";
    const struct {
        std::string what;
        std::string bytes;
        std::string loc;     // in UTF-8, when read
        std::string refused; // the message after "The sitemap s.xml ", when refused
    } cases[] = {
        {"no declaration", oneLoc(page + "caf\xc3\xa9", ""), page + "caf\xc3\xa9", ""},
        {"UTF-8 with a mark", "\xef\xbb\xbf" + oneLoc(page + "a", "utf-8"), page + "a", ""},
        {"ISO-8859-1", oneLoc(page + "caf\xe9", "ISO-8859-1"), page + "caf\xc3\xa9", ""},
        {"latin1 in lower case", oneLoc(page + "\xfc", "latin1"), page + "\xc3\xbc", ""},
        {"windows-1252", oneLoc(page + "\x80\x93", "windows-1252"),
         page + "\xe2\x82\xac\xe2\x80\x9c", ""},
        // Three bytes of UTF-8 for each byte: more than the room first made for the text.
        {"windows-1252 of euro signs", oneLoc(page + std::string(300, '\x80'), "cp1252"),
         page + euros(300), ""},
        {"UTF-16LE with a mark", asciiUtf16(oneLoc(page + "b", "UTF-16"), false, true), page + "b",
         ""},
        {"UTF-16BE with a mark", asciiUtf16(oneLoc(page + "c", "UTF-16"), true, true), page + "c",
         ""},
        {"UTF-16LE without a mark", asciiUtf16(oneLoc(page + "d", "UTF-16"), false, false),
         page + "d", ""},
        {"UTF-16BE without a mark", asciiUtf16(oneLoc(page + "e", ""), true, false), page + "e",
         ""},
        {"an unknown encoding", oneLoc(page + "x", "x-no-such-set"), "",
         "is in the encoding x-no-such-set, which cannot be read; save it as UTF-8"},
        {"a byte windows-1252 leaves undefined", oneLoc(page + "\x81", "windows-1252"), "",
         "is not valid windows-1252 at byte 81; save it as UTF-8"},
        {"UTF-16 declared, written in ASCII", oneLoc(page + "f", "UTF-16"), "",
         "declares the encoding UTF-16 but is not written in it (no byte-order mark); save it "
         "as UTF-8"},
        {"UTF-16 cut in the middle of a unit",
         asciiUtf16(oneLoc(page + "g", ""), false, true).substr(0, 31), "",
         "is not valid UTF-16LE at byte 30: the data is cut short; save it as UTF-8"},
        {"UTF-32", std::string("\xff\xfe\0\0", 4) + std::string(8, '\0'), "",
         "is in the encoding UTF-32, which cannot be read; save it as UTF-8"},
        {"an encoding that is no name", oneLoc(page + "h", "utf-8/../x"), "",
         "declares an encoding that is not a name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            const SitemapDocument document = parseSitemap(c.bytes, "s.xml");
            EXPECT_EQ(c.refused, "") << "read";
            ASSERT_EQ(document.entries.size(), 1u);
            EXPECT_EQ(document.entries[0].loc, c.loc);
        } catch (const SitemapError& e) {
            EXPECT_EQ(std::string(e.what()), "The sitemap s.xml " + c.refused);
        }
    }
}

} // namespace
} // namespace veltrop::test
