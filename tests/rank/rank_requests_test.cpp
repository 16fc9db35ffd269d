// The request of every engine for a page of results, the key phrase's two forms and the
// depth of a run.
#include "core/rank/rank_engines.h"

#include <gtest/gtest.h>

#include <string>

namespace veltrop {
namespace {

// One row of the request table: the engine, the count of results before the requested page,
// whether the engine's next-page form is used, and the path and query expected for the phrase
// "a+b".
struct RequestCase {
    RankEngine engine;
    // Results already passed: InfoSeek p=50 asks from st=51, Lycos p=50 from first=51, WebCrawler
    // p=150 sends start=150.
    std::int64_t p;
    // Only the AolNetFind, Excite and HotBot rows set this; those engines use a second form for
    // pages after the first, and AolNetFind's start is p minus 50, so p=0 gives -50 and p=100
    // gives 50.
    bool followOn;
    const char* expected;
};

// Alta Vista rounds the offset down to tens: p=10 and p=19 send the same navig10 request, and from
// p=20 on stq is ten less than the rounded offset, so p=490 sends stq=480 with navig490.
TEST(RankRequests, EveryFormOfTheTable) {
    const RequestCase cases[] = {
        {RankEngine::InfoSeek, 0, false, "/Titles?qt=a+b&lk=ip-noframes&st=1&rf=0&nh=25"},
        {RankEngine::InfoSeek, 50, false, "/Titles?qt=a+b&lk=ip-noframes&st=51&rf=0&nh=25"},
        {RankEngine::Yahoo, 0, false, "/search?o=1&p=a+b&d=y&n=50&n=50&n=50&hc=5&hs=952&h=s&b=0"},
        {RankEngine::Yahoo, 100, false,
         "/search?o=1&p=a+b&d=y&n=50&n=50&n=50&hc=5&hs=952&h=s&b=100"},
        {RankEngine::AltaVista, 0, false, "/cgi-bin/query?pg=q&what=web&kl=XX&q=a+b"},
        {RankEngine::AltaVista, 10, false,
         "/cgi-bin/query?pg=q&what=web&kl=XX&q=a+b&navig10.x=8&navig10.y=9"},
        {RankEngine::AltaVista, 19, false,
         "/cgi-bin/query?pg=q&what=web&kl=XX&q=a+b&navig10.x=8&navig10.y=9"},
        {RankEngine::AltaVista, 20, false,
         "/cgi-bin/query?pg=q&stq=10&what=web&kl=XX&q=a+b&navig20.x=6&navig20.y=14"},
        {RankEngine::AltaVista, 490, false,
         "/cgi-bin/query?pg=q&stq=480&what=web&kl=XX&q=a+b&navig490.x=6&navig490.y=14"},
        {RankEngine::AolNetFind, 0, false,
         "/search.gw?search=a+b&Search=Find%21&look=excite_netfind_us&sorig=rpage&perPage=50"
         "&showSummary=false"},
        {RankEngine::AolNetFind, 0, true,
         "/search.gw?lk=excite_netfind_us&c=web&start=-50&showSummary=false&s=a+b&perPage=50"},
        {RankEngine::AolNetFind, 100, true,
         "/search.gw?lk=excite_netfind_us&c=web&start=50&showSummary=false&s=a+b&perPage=50"},
        {RankEngine::Lycos, 0, false,
         "/cgi-bin/pursuit?cat=lycos&first=1&maxhits=50&bq=1&br=1&query=a+b&matchmode=and"},
        {RankEngine::Lycos, 50, false,
         "/cgi-bin/pursuit?cat=lycos&first=51&maxhits=50&bq=1&br=1&query=a+b&matchmode=and"},
        {RankEngine::Excite, 0, false,
         "/search.gw?search=a+b&Search=Find%21&sorig=rpage&perPage=50&showSummary=false"},
        {RankEngine::Excite, 50, true,
         "/search.gw?look=default&collection=web&search=a+b&start=0&showSummary=false"
         "&perPage=50&next=Next+Results"},
        {RankEngine::HotBot, 0, false,
         "/?MT=a+b&submit=SEARCH&SM=MC&NUMMOD=2&_v=2&OPs=MDRTP&DE=0&DC=50&base=50&RD=RG"},
        {RankEngine::HotBot, 100, true,
         "/?NUMMOD=2&_v=2&OPs=MDRTP&act.next.x=1&act.next.y=1&MT=a+b&DE=0&DC=50&base=50&RD=RG"},
        {RankEngine::WebCrawler, 0, false,
         "/cgi-bin/WebQuery?search=a+b&src=wc_more&perPage=50&start=0"},
        {RankEngine::WebCrawler, 150, false,
         "/cgi-bin/WebQuery?search=a+b&src=wc_more&perPage=50&start=150"},
    };
    // The phrase is passed already in wire form, so only the engine and offset change the result;
    // a failure names both.
    for (const auto& c : cases)
        EXPECT_EQ(rankRequestPath(c.engine, c.p, "a+b", c.followOn), c.expected)
            << rankEngine(c.engine).name << " p=" << c.p;
}

// The field form turns each blank into '+' one for one, so two blanks become "++"; the wire form
// then percent-escapes, in upper-case hex, the characters and bytes that would break a query.
TEST(RankRequests, PhraseForTheFieldAndForTheWire) {
    struct Case {
        const char* typed;
        const char* field;
        const char* wire;
    };
    const Case cases[] = {
        {"web site  promotion", "web+site++promotion", "web+site++promotion"},
        {"c++ tips", "c+++tips", "c+++tips"},
        {"a&b=c#d", "a&b=c#d", "a%26b%3Dc%23d"},
        {"100% \"free\"", "100%+\"free\"", "100%25+%22free%22"},
        {"caf\xc3\xa9", "caf\xc3\xa9", "caf%C3%A9"},
        {"line\r\nbreak", "line\r\nbreak", "line%0D%0Abreak"},
        {"keep*-._", "keep*-._", "keep*-._"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(plusForBlanks(c.typed), c.field) << c.typed;
        // A typed '+' and a blank look the same once in field form, so "c++ tips" goes out as
        // "c+++tips" with every '+' left unescaped.
        EXPECT_EQ(rankPhraseForUrl(plusForBlanks(c.typed)), c.wire) << c.typed;
        // A second run starts from the written-back field and sends the same request.
        EXPECT_EQ(rankPhraseForUrl(plusForBlanks(c.field)), c.wire) << c.typed;
    }
}

// Values above 500 are capped at 500; text that is not wholly a number, or is too large, gives
// 100; zero and negatives pass through unchanged, a leading blank is accepted and "0x20" reads as
// hexadecimal 32.
TEST(RankRequests, DepthFromTheDepthText) {
    const std::pair<const char*, int> cases[] = {
        {"50", 50},           {"500", 500}, {"501", 500}, {"1000", 500},
        {"abc", 100},         {"", 100},    {"30", 30},   {"0", 0},
        {"-20", -20},         {" 75", 75},  {"0x20", 32}, {"12abc", 100},
        {"99999999999", 100},
    };
    for (const auto& [text, depth] : cases)
        EXPECT_EQ(rankDepth(text), depth) << '"' << text << '"';
}

TEST(RankRequests, EnginesByCommandLineKey) {
    // Each key must find its own table entry, compared by address rather than by value.
    for (const auto& e : rankEngines())
        EXPECT_EQ(rankEngineByKey(e.key), &e);
    // The display name is not a key, and unknown keys give null.
    EXPECT_EQ(rankEngineByKey("InfoSeek"), nullptr);
    EXPECT_EQ(rankEngineByKey("google"), nullptr);
}

} // namespace
} // namespace veltrop
