/*
 * Checks buildRequest, which reads an engine's definition file data/<engine>.vlx and turns a site
 * record into a SubmissionRequest. The action URL, method and home URL come from [SITE]; the form
 * body is made of name=value& pairs from [Fields] and [ExtraFields]; and the category value comes
 * from [Categories]. Before the body is built, empty record fields receive defaults that are
 * written back into the record. User texts are form-encoded, while the definition's own texts go
 * out unchanged. The tests also cover form encoding, comma splitting, category lookup, file
 * stamps, and DefinitionReader, which reads a definition ahead and uses that copy only while the
 * file is unchanged.
 */
#include "core/base/app_dir.h"
#include "core/base/files.h"
#include "core/base/settings.h"
#include "core/base/text.h"
#include "core/site/site_record.h"
#include "core/submit/form_encoding.h"
#include "core/submit/request.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace veltrop {
namespace {

using test::crlf;
using test::filledSite;
using test::TempDir;
using test::writeBytes;

// Every [Fields] key, listed out of body order (the body order is fixed by the program),
// and with the letter case of section and key names changed.
const std::vector<std::string> kAllFields = {"[fields]",
                                             "category=cat",
                                             "KEYWORDS=kw",
                                             "desc=d",
                                             "FAX=fx",
                                             "PHONE=ph",
                                             "COUNTRY=co",
                                             "ZIP=z",
                                             "STATE=st",
                                             "CITY=ci",
                                             "ADDRESS=ad",
                                             "COMPANY=org",
                                             "EMAIL=em",
                                             "NAME=n",
                                             "TITLE=t",
                                             "url=u",
                                             "",
                                             "[Categories]",
                                             "0=zero",
                                             "138=agents",
                                             "[SITE]",
                                             "ACTION=http://127.0.0.1/add",
                                             "METHOD=POST",
                                             "URL=http://127.0.0.1/"};

// define writes a definition with CR LF ends. body builds from the given lines and returns the
// body, or "<no request>" when buildRequest gives none, so that case shows up in the compared
// text.
class BuildRequest : public ::testing::Test {
protected:
    void define(const std::string& engine, const std::vector<std::string>& lines) {
        writeBytes(tmp.file("data/" + engine + ".vlx"), crlf(lines));
    }
    // The record is passed by reference because buildRequest writes field defaults into it.
    std::optional<SubmissionRequest> build(const std::string& engine, SiteRecord& site) {
        return buildRequest(dir, engine, site, endpoints);
    }
    std::string body(const std::vector<std::string>& lines, SiteRecord site = filledSite()) {
        define("Engine", lines);
        auto request = build("Engine", site);
        return request ? request->body : "<no request>";
    }

    TempDir tmp;
    AppDir dir{tmp.path()};
    Endpoints endpoints = Endpoints::defaults();
};

// An empty file still yields a request: every read value is empty, and only the content type is
// fixed.
TEST_F(BuildRequest, EmptyDefinitionGivesAnEmptyBodyAndTheFixedContentType) {
    define("Engine", {});
    SiteRecord site = filledSite();
    const auto request = build("Engine", site);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->body, "");
    EXPECT_EQ(request->actionUrl, "");
    EXPECT_EQ(request->method, "");
    EXPECT_EQ(request->homeUrl, "");
    EXPECT_EQ(request->contentType, "application/x-www-form-urlencoded");
}

// The body follows the program's field order, url first and category last, whatever the file's
// order or letter case. Every pair ends with '&', the last one included.
TEST_F(BuildRequest, FullDefinitionGivesPairsInFixedOrderWithUserTextsEncoded) {
    define("Engine", kAllFields);
    SiteRecord site = filledSite();
    const auto request = build("Engine", site);
    ASSERT_TRUE(request);
    // As this body shows, each key is followed by ", " (encoded %2C+), empty keys included, and
    // the description gains one trailing blank.
    EXPECT_EQ(request->body,
              "u=http%3A%2F%2Fwww.site.example%2F&t=Tom+%26+Jerry&n=Ann+Lee&em=ann%40site.example&"
              "org=ACME&ad=1+Main+St&ci=Springfield&st=OR&z=97477&co=USA&ph=555-0100&fx=555-0101&"
              "d=Cartoons+for+all+since+1940+&"
              "kw=cat%2C+mouse%2C+%2C+%2C+%2C+%2C+%2C+%2C+%2C+%2C+%2C+%2C+%2C+%2C+%2C+%2C+%2C+&"
              "cat=agents&");
    EXPECT_EQ(request->actionUrl, "http://127.0.0.1/add");
    EXPECT_EQ(request->method, "POST");
    EXPECT_EQ(request->homeUrl, "http://127.0.0.1/");
    EXPECT_EQ(request->categoryValue, "agents");
    // The record keeps the texts as typed.
    EXPECT_EQ(site, filledSite());
}

// Each special character is encoded: '&' as %26, '=' as %3D, a blank as '+', '#' as %23, CR LF as
// %0D%0A, and '+' and '%' themselves as %2B and %25. The title therefore decodes back exactly.
TEST_F(BuildRequest, AmpersandInTheTitleCannotStartAnotherParameter) {
    SiteRecord site = filledSite();
    site.title = "a&b=c #d\r\ne+f%";
    EXPECT_EQ(body({"[Fields]", "TITLE=title"}, site), "title=a%26b%3Dc+%23d%0D%0Ae%2Bf%25&");
}

TEST_F(BuildRequest, DefinitionTextsGoOutAsWritten) {
    // Parameter names, category values and extra fields are the engine's own texts.
    const std::string b =
        body({"[Fields]", "TITLE=site title", "category=c&t", "[Categories]", "138=Travel%2FAgents",
              "[ExtraFields]", "extrafields=1", "Extra1=go,Add+URL now"});
    // A blank in a name, '&' in a key name and "%2F" in a category value are all sent raw. The
    // extra entry splits at its first comma into "go" and "Add+URL now".
    EXPECT_EQ(b, "site title=Tom+%26+Jerry&c&t=Travel%2FAgents&go=Add+URL now&");
}

// Blank fields get defaults, except phone, since a lone blank counts as typed. keys[0] takes the
// full URL, and the description default appears only in the body, while the record's description
// stays empty.
TEST_F(BuildRequest, FieldDefaultsAreWrittenIntoTheRecordAndStay) {
    define("Engine", {"[Fields]", "DESC=d", "KEYWORDS=k"});
    SiteRecord site;
    site.scheme = "http://";
    site.pageAddress = "a.example";
    site.recomputeFullUrl();
    site.phone = " "; // only blanks: not empty, sent and kept as it is
    const auto request = build("Engine", site);
    ASSERT_TRUE(request);
    EXPECT_EQ(site.title, "None Entered");
    EXPECT_EQ(site.name, "None Entered");
    EXPECT_EQ(site.email, "None@Entered");
    EXPECT_EQ(site.company, "None Entered");
    EXPECT_EQ(site.address, "None Entered");
    EXPECT_EQ(site.city, "None Entered");
    EXPECT_EQ(site.state, "NA");
    EXPECT_EQ(site.zip, "00000");
    EXPECT_EQ(site.country, "NA");
    EXPECT_EQ(site.phone, " ");
    EXPECT_EQ(site.fax, "000-000-0000");
    EXPECT_EQ(site.keys[0], "http://a.example");
    EXPECT_EQ(site.description, "");
    // keys[0] is followed by 17 encoded ", " separators, because the other keys are empty.
    std::string separators;
    for (int i = 0; i < 17; ++i)
        separators += "%2C+";
    EXPECT_EQ(request->body,
              "d=No+Description+Entered&k=http%3A%2F%2Fa.example" + separators + "&");
}

// A folder stands where the definition should be, so any read would throw. Returning nothing
// without a throw shows that the fullUrl check comes first, and the record receives no defaults.
TEST_F(BuildRequest, EmptyFullUrlStopsBeforeAnythingIsReadOrWritten) {
    SiteRecord site;
    site.pageAddress = "a.example"; // the full URL was never recomputed
    const SiteRecord before = site;
    // Not even a definition that cannot be read is looked at.
    test::makeDirs(tmp.file("data/Engine.vlx"));
    EXPECT_FALSE(build("Engine", site));
    EXPECT_EQ(site, before);
}

// The category text is looked up exactly. Unmatched texts give index 0 and its value "first": a
// trailing blank, a changed case, or "=>" where the list has "=". With no [Fields] nothing is
// sent, yet categoryValue is still set.
TEST_F(BuildRequest, CategoryValueIsKeptWhetherOrNotItIsSent) {
    define("Engine", {"[Categories]", "0=first", "117=transport", "138=agents"});
    struct Case {
        std::string category;
        std::string value;
    };
    const Case cases[] = {
        {"SELECT A CATEGORY ", "first"},        {"SELECT A CATEGORY", "first"},
        {"Travel => Agents", "agents"},         {"travel => agents", "first"},
        {"Travel => Agents ", "first"},         {"Transportation = General", "transport"},
        {"Transportation => General", "first"}, {"", "first"},
    };
    for (const auto& c : cases) {
        SiteRecord site = filledSite();
        site.category = c.category;
        const auto request = build("Engine", site);
        ASSERT_TRUE(request);
        EXPECT_EQ(request->categoryValue, c.value) << c.category;
        EXPECT_EQ(request->body, "") << c.category;
    }
}

TEST_F(BuildRequest, MissingCategoryValueIsSentEmpty) {
    // The filled site's category is index 138, which this definition lacks. The value is empty
    // rather than index 0's, and the pair still goes out.
    EXPECT_EQ(body({"[Fields]", "category=cat", "[Categories]", "0=first"}), "cat=&");
}

// One parameter of ExtraFields: a label for the output and test name, the section's lines, and the
// expected body.
struct ExtraCase {
    const char* what;
    std::vector<std::string> lines; // the [ExtraFields] section's lines
    std::string body;
};

// Lets gtest print the case by its label instead of its bytes.
void PrintTo(const ExtraCase& c, std::ostream* os) {
    *os << c.what;
}

class ExtraFields : public BuildRequest, public ::testing::WithParamInterface<ExtraCase> {};

// Prepends the section header and compares the whole body, since no [Fields] are defined.
TEST_P(ExtraFields, AddsTheCountedPairs) {
    std::vector<std::string> lines = {"[ExtraFields]"};
    lines.insert(lines.end(), GetParam().lines.begin(), GetParam().lines.end());
    EXPECT_EQ(body(lines), GetParam().body);
}

// Appends Extra1 to Extra<n> as "p<k>,v" to the given lines. pairsUpTo gives the matching body,
// "p1=v&" up to "p<n>=v&".
std::vector<std::string> extrasUpTo(int n, std::vector<std::string> lines) {
    for (int k = 1; k <= n; ++k)
        lines.push_back("Extra" + std::to_string(k) + "=p" + std::to_string(k) + ",v");
    return lines;
}

std::string pairsUpTo(int n) {
    std::string out;
    for (int k = 1; k <= n; ++k)
        out += "p" + std::to_string(k) + "=v&";
    return out;
}

// As the 256, 257 and -1 cases show, only the count's value modulo 256 is used: 256 gives none,
// 257 gives one, and -1 gives 255 even though 256 entries exist. An absent or empty count means
// none. Entries above the count are ignored, and numbered entries that are missing, empty or
// without a comma are skipped without shifting the others.
INSTANTIATE_TEST_SUITE_P(
    Counts, ExtraFields,
    ::testing::Values(
        ExtraCase{"absent", {"Extra1=a,b"}, ""},
        ExtraCase{"zero", {"extrafields=0", "Extra1=a,b"}, ""},
        ExtraCase{"empty count", {"extrafields=", "Extra1=a,b"}, ""},
        ExtraCase{"two commas", {"extrafields=1", "Extra1=a,b,c"}, "a=b,c&"},
        ExtraCase{"no comma and empty entry",
                  {"EXTRAFIELDS=4", "Extra1=abc", "Extra2=", "Extra4=d,e"},
                  "d=e&"},
        ExtraCase{"above the count",
                  {"extrafields=2", "Extra1=a,1", "Extra2=b,2", "Extra3=c,3"},
                  "a=1&b=2&"},
        ExtraCase{"key names in any case", {"extrafields=1", "EXTRA1=a,1"}, "a=1&"},
        ExtraCase{"empty name or value", {"extrafields=2", "Extra1=,1", "Extra2=b,"}, "=1&b=&"},
        ExtraCase{"256 wraps to none", extrasUpTo(3, {"extrafields=256"}), ""},
        ExtraCase{"257 wraps to one", extrasUpTo(3, {"extrafields=257"}), "p1=v&"},
        ExtraCase{"-1 wraps to 255", extrasUpTo(256, {"extrafields=-1"}), pairsUpTo(255)},
        ExtraCase{"plus sign", {"extrafields=+1", "Extra1=a,b"}, "a=b&"}),
    [](const auto& testCase) {
        // Test names allow only letters, digits and underscores, so every other character of the
        // label becomes '_'.
        std::string name;
        for (const char c : std::string(testCase.param.what))
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

TEST_F(BuildRequest, CountThatIsNotAWholeNumberFailsWithTheConversionMessage) {
    // Decimal only: a blank before the digits and the hexadecimal forms are refused too.
    for (const std::string text : {"abc", "5 ", " 2", "1.5", "99999999999", "0x2", "$2"}) {
        define("Engine", {"[ExtraFields]", "extrafields=" + text});
        SiteRecord site = filledSite();
        // Reaching the line after build means the text was taken as a number.
        try {
            build("Engine", site);
            ADD_FAILURE() << "no error for " << text;
        } catch (const ConvertError& e) {
            // The message quotes the text exactly as written, blanks included.
            EXPECT_EQ(std::string(e.what()), "'" + text + "' is not a valid integer value");
        }
    }
}

// Only the first 255 characters of a line are read. Of the 300-character line, "ACTION=" takes 7,
// leaving 248 of the URL, and the following line is still read.
TEST_F(BuildRequest, LongDefinitionLineLosesWhatLiesBeyond255Characters) {
    const std::string line = "ACTION=http://127.0.0.1/" + std::string(276, 'a');
    ASSERT_EQ(line.size(), 300u);
    define("Engine", {"[SITE]", line, "METHOD=GET"});
    SiteRecord site = filledSite();
    const auto request = build("Engine", site);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->actionUrl, line.substr(7, 255 - 7));
    EXPECT_EQ(request->method, "GET");
}

// Nothing is kept between builds: each call's record decides the value, and rewriting the file
// changes the parameter name at once.
TEST_F(BuildRequest, EachBuildReadsTheFileAfreshAndSeesTheSiteOfTheMoment) {
    define("Engine", {"[Fields]", "TITLE=t"});
    SiteRecord first = filledSite();
    first.title = "One";
    SiteRecord second = filledSite();
    second.title = "Two";
    EXPECT_EQ(build("Engine", first).value().body, "t=One&");
    EXPECT_EQ(build("Engine", second).value().body, "t=Two&");
    define("Engine", {"[Fields]", "TITLE=title"});
    EXPECT_EQ(build("Engine", second).value().body, "title=Two&");
}

// Lower-case "post" is returned as read and the body is still built; refusing it is left to
// isSendableMethod.
TEST_F(BuildRequest, MethodIsKeptAsReadEvenWhenItCannotBeSent) {
    define("Engine", {"[SITE]", "METHOD=post", "[Fields]", "TITLE=t"});
    SiteRecord site = filledSite();
    const auto request = build("Engine", site);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->method, "post");
    EXPECT_EQ(request->body, "t=Tom+%26+Jerry&");
    EXPECT_FALSE(isSendableMethod(request->method));
}

// Only the exact upper-case words qualify, so a different case, surrounding blanks or a tab make a
// method unsendable. The failure text names the method and the definition's relative path.
TEST(Method, OnlyExactPostAndGetCanBeSent) {
    EXPECT_TRUE(isSendableMethod("POST"));
    EXPECT_TRUE(isSendableMethod("GET"));
    for (const char* m : {"post", "Get", " POST", "POST ", "", "PUT", "HEAD", "GET\t"})
        EXPECT_FALSE(isSendableMethod(m)) << '"' << m << '"';
    EXPECT_EQ(methodFailureText("Lycos UK", "post"),
              "Unsupported METHOD \"post\" in data/Lycos UK.vlx: only POST and GET can be sent");
}

// Each file must still yield a request without throwing, with the action and body listed for it.
TEST_F(BuildRequest, HostileDefinitionFilesBuildWithoutHarm) {
    using namespace std::string_literals;
    std::string binary;
    for (int i = 0; i < 256; ++i)
        binary += static_cast<char>(i);
    // 100 bytes starting at value 14, past CR and LF, so the ACTION keeps them all on one line.
    const std::string printable = binary.substr(14, 100); // no CR or LF among them
    struct Case {
        const char* what;
        std::string bytes;
        std::string action;
        std::string body;
    };
    // NUL bytes stay inside values and key names. A one-megabyte line keeps 255 characters, 7 for
    // "ACTION=" and 248 for the URL. With no line ends nothing is read, and a lone LF or CR each
    // ends a line.
    const Case cases[] = {
        {"binary bytes", "[SITE]\r\nACTION=" + printable + "\r\n" + binary, printable, ""},
        {"NUL bytes", "[SITE]\r\nACTION=http://a\0b\r\n[Fields]\r\nTITLE=t\0\r\n"s, "http://a\0b"s,
         "t\0=Tom+%26+Jerry&"s},
        {"one megabyte line", "[SITE]\r\nACTION=http://" + std::string(1 << 20, 'x') + "\r\n",
         "http://" + std::string(241, 'x'), ""},
        {"no line ends", "[SITE]ACTION=http://a[Fields]TITLE=t", "", ""},
        {"only line ends", std::string(1000, '\n') + std::string(1000, '\r'), "", ""},
        {"sections only", "[SITE]\n[Fields]\r[Categories]\r\n[ExtraFields]", "", ""},
    };
    for (const auto& c : cases) {
        writeBytes(tmp.file("data/Engine.vlx"), c.bytes);
        SiteRecord site = filledSite();
        const auto request = build("Engine", site);
        ASSERT_TRUE(request) << c.what;
        EXPECT_EQ(request->actionUrl, c.action) << c.what;
        EXPECT_EQ(request->body, c.body) << c.what;
    }
}

// The IoError text contains the definition's path followed by ": ", so the message names the file
// that failed.
TEST_F(BuildRequest, UnreadableDefinitionIsReportedWithItsPath) {
    test::makeDirs(tmp.file("data/Folder.vlx"));
    SiteRecord site = filledSite();
    try {
        build("Folder", site);
        ADD_FAILURE() << "a folder in place of the definition file was read";
    } catch (const IoError& e) {
        EXPECT_NE(std::string(e.what()).find("data/Folder.vlx: "), std::string::npos) << e.what();
    }
}

TEST_F(BuildRequest, DefinitionWithoutReadPermissionIsReported) {
    // chmod 0 does not stop the superuser from reading, so the failure would not appear.
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser reads files regardless of their permissions";
    define("Locked", {"[SITE]", "METHOD=POST"});
    ASSERT_EQ(::chmod(tmp.file("data/Locked.vlx").c_str(), 0), 0);
    SiteRecord site = filledSite();
    EXPECT_THROW(build("Locked", site), IoError);
}

// Names that would climb out of data/ with '/' or '\\' throw IoError instead of reading
// outside.vlx, which lies one folder above.
TEST_F(BuildRequest, EngineNameWithAPathSeparatorReadsNothingOutsideTheDataFolder) {
    writeBytes(tmp.file("outside.vlx"), crlf({"[Fields]", "TITLE=t"}));
    SiteRecord site = filledSite();
    EXPECT_THROW(build("../outside", site), IoError);
    EXPECT_THROW(build("..\\outside", site), IoError);
}

// What an engine's definition holds when the run gets to it, after its file was read ahead
// of need and then changed (or not).
TEST_F(BuildRequest, ADefinitionReadAheadIsUsedOnlyWhileItsFileStandsUnchanged) {
    using namespace std::chrono_literals;
    const std::string engine = "Engine";
    const std::string file = tmp.file("data/Engine.vlx");
    const auto defineAction = [&](const std::string& action) {
        define(engine, {"[SITE]", "ACTION=" + action, "METHOD=POST"});
    };
    // settle is the margin given to DefinitionReader. With 1h, a file written moments before
    // counts as recent, so the copy read ahead is not used.
    struct Case {
        const char* what;
        std::chrono::nanoseconds settle;
        std::function<void()> change;
        const char* action; // nullptr: no definition
    };
    // Each case writes the old definition, reads it ahead, applies the change, then reads again. A
    // rename to a same-size file, a rewrite with another size, and a removal must all be noticed,
    // giving the new ACTION or no definition.
    const Case cases[] = {
        {"unchanged", 0ns, [] {}, "http://old.example/a"},
        {"replaced by a file of the same size", 0ns,
         [&] {
             writeBytes(file + ".new",
                        crlf({"[SITE]", "ACTION=http://new.example/a", "METHOD=POST"}));
             ASSERT_EQ(std::rename((file + ".new").c_str(), file.c_str()), 0);
         },
         "http://new.example/a"},
        {"rewritten in place with another size", 0ns,
         [&] { defineAction("http://new.example/ab"); }, "http://new.example/ab"},
        {"removed", 0ns, [&] { ASSERT_EQ(::unlink(file.c_str()), 0); }, nullptr},
        // Written just before it was read ahead: a change within the same tick of a coarse
        // file system clock would leave the same stamp, so the copy is never used.
        {"rewritten in place with the same size, not yet settled", 1h,
         [&] { defineAction("http://new.example/a"); }, "http://new.example/a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        defineAction("http://old.example/a");
        // A new reader per case, so no copy read ahead in a previous case is reused.
        DefinitionReader reader(dir, c.settle);
        reader.readAhead(engine);
        c.change();
        const std::optional<IniFile> definition = reader.read(engine);
        if (c.action == nullptr) {
            EXPECT_FALSE(definition);
            continue;
        }
        ASSERT_TRUE(definition);
        EXPECT_EQ(definition->readString("SITE", "ACTION"), c.action);
    }
}

// A copy read ahead for one engine does not stand in for another. A read-ahead failure stays
// silent and surfaces when that engine is read. A missing file or a name with a path separator
// gives no definition rather than a throw.
TEST_F(BuildRequest, ADefinitionReaderReadsEveryOtherEngineAndMeetsFailuresAtTheirEngine) {
    using namespace std::chrono_literals;
    define("One", {"[SITE]", "ACTION=http://one.example/"});
    define("Two", {"[SITE]", "ACTION=http://two.example/"});
    DefinitionReader reader(dir, 0ns);
    reader.readAhead("One");
    const std::optional<IniFile> two = reader.read("Two");
    ASSERT_TRUE(two);
    EXPECT_EQ(two->readString("SITE", "ACTION"), "http://two.example/");
    // A folder in place of the file: reading ahead keeps quiet, reading it fails.
    test::makeDirs(tmp.file("data/Folder.vlx"));
    reader.readAhead("Folder");
    EXPECT_THROW(reader.read("Folder"), IoError);
    EXPECT_FALSE(reader.read("Missing"));
    EXPECT_FALSE(reader.read("../One"));
}

// A stamp is settled only when both times are strictly earlier than now minus the margin. With now
// 1000 and margin 100 the limit is 900, so 899 is settled and 900 is not; with margin 0, a time of
// 1000 equals now and is not settled.
TEST(FileStamp, SettledOnlyWhenBothTimesLieBeyondTheMargin) {
    struct Case {
        std::int64_t modified, changed, now, margin;
        bool settled;
    };
    const Case cases[] = {
        {100, 100, 1000, 100, true},  {100, 900, 1000, 100, false}, {899, 100, 1000, 100, true},
        {900, 100, 1000, 100, false}, {100, 100, 1000, 0, true},    {1000, 1000, 1000, 0, false},
    };
    for (const Case& c : cases) {
        FileStamp stamp;
        stamp.modifiedNs = c.modified;
        stamp.changedNs = c.changed;
        EXPECT_EQ(stamp.settledBefore(c.now, c.margin), c.settled)
            << c.modified << " " << c.changed << " " << c.now << " " << c.margin;
    }
}

// fieldDefaults fills only empty fields, in place. It returns the description to send: the given
// text, or "No Description Entered" when that is empty. The record's description stays as it is,
// and keys[0] defaults to fullUrl while the other keys stay.
TEST(FieldDefaults, FillsOnlyEmptyFieldsAndReturnsTheDescriptionWithItsDefault) {
    SiteRecord site;
    site.fullUrl = "https://x.example";
    site.name = "Bo";
    site.keys[1] = "two";
    EXPECT_EQ(fieldDefaults(site, ""), "No Description Entered");
    EXPECT_EQ(site.name, "Bo");
    EXPECT_EQ(site.title, "None Entered");
    EXPECT_EQ(site.keys[0], "https://x.example");
    EXPECT_EQ(site.keys[1], "two");
    EXPECT_EQ(site.keys[2], "");
    EXPECT_EQ(site.description, "");

    SiteRecord typed = filledSite();
    // A fully typed record comes out unchanged, and the given description is returned as is,
    // trailing blank included.
    EXPECT_EQ(fieldDefaults(typed, "x "), "x ");
    EXPECT_EQ(typed, filledSite());
}

// The edges of every range that stays as typed, and the bytes right beside them.
TEST(FormEncode, EdgesOfEveryRange) {
    // Letters, digits and "*-._" stay as typed. Each character just outside a letter or digit
    // range ('@', '[', '`', '{', '/', ':') becomes %XX in upper-case hex. A blank becomes '+', so
    // doubled blanks give "++", and control and high bytes are encoded too.
    const std::pair<std::string, std::string> cases[] = {
        {"AZaz09*-._", "AZaz09*-._"},
        {"@[`{/:", "%40%5B%60%7B%2F%3A"},
        {"a b  c", "a+b++c"},
        {std::string("\0\x1f\x7f\x80\xff", 5), "%00%1F%7F%80%FF"},
    };
    for (const auto& [typed, wire] : cases)
        EXPECT_EQ(formEncode(typed), wire) << typed;
}

// Only the first comma splits, and blanks are kept on both sides. A text with no comma reports
// found as false, with both parts empty.
TEST(SplitPair, SplitsAtTheFirstComma) {
    struct Case {
        std::string text;
        bool found;
        std::string name, value;
    };
    const Case cases[] = {
        {"a,b", true, "a", "b"}, {"a,b,c", true, "a", "b,c"},
        {",b", true, "", "b"},   {"a,", true, "a", ""},
        {",", true, "", ""},     {"abc", false, "", ""},
        {"", false, "", ""},     {" a , b ", true, " a ", " b "},
    };
    for (const auto& c : cases) {
        const ExtraPair p = splitPair(c.text);
        EXPECT_EQ(p.found, c.found) << c.text;
        EXPECT_EQ(p.name, c.name) << c.text;
        EXPECT_EQ(p.value, c.value) << c.text;
    }
}

// The list holds 139 texts, and every text maps back to its own index, so no text repeats.
TEST(CategoryIndex, EveryEntryFindsItsOwnPosition) {
    const auto& texts = categoryTexts();
    ASSERT_EQ(texts.size(), 139u);
    for (std::size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(categoryIndex(texts[i]), static_cast<int>(i)) << texts[i];
}

// Fixed places in the list, which the numeric [Categories] keys of definition files rely on; for
// example, 138 is "Travel => Agents" in the request tests.
TEST(CategoryIndex, TheListHoldsTheTextsAtTheirFixedPlaces) {
    const std::pair<int, std::string_view> spots[] = {
        {0, "Arts & Entertainment => General"},
        {10, "Arts & Entertainment => Television"},
        {11, "Automotive => General"},
        {28, "Business => Supplies"},
        {36, "Computer => Consultants"},
        {53, "Consumer => Flowers and Gardening"},
        {71, "Government => General"},
        {83, "Manufacturing => Oil and Gas"},
        {98, "Military => General"},
        {99, "Miscellaneous"},
        {100, "Personal"},
        {107, "Real Estate => Maintenance and Repair"},
        {116, "Technology => Services"},
        {117, "Transportation = General"},
        {119, "Transportation => Airplanes (Small)"},
        {123, "Transportation => Helecopter"},
        {131, "Travel => General"},
        {138, "Travel => Agents"},
    };
    for (const auto& [index, text] : spots)
        EXPECT_EQ(categoryTexts()[static_cast<std::size_t>(index)], text);
}

// Lookup is exact. A leading or trailing blank, a changed case, missing blanks, a trailing CR, or
// an arrow where the list has "=" each give 0, the same index as the first category.
TEST(CategoryIndex, TextsNotInTheListGiveZero) {
    for (const char* text : {"SELECT A CATEGORY ", "SELECT A CATEGORY", "",
                             "Transportation => General", "travel => agents", "Travel => Agents ",
                             " Travel => Agents", "Travel=>Agents", "Miscellaneous\r"})
        EXPECT_EQ(categoryIndex(text), 0) << '"' << text << '"';
}

} // namespace
} // namespace veltrop
