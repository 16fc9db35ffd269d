/*
 * Turns a site record and one engine's definition file into a SubmissionRequest: a form body of
 * name=value pairs plus the action URL, method, home URL and the engine's category value.
 * buildRequest first writes defaults into the caller's SiteRecord, so the record changes as a side
 * effect. It then appends pairs in a fixed order: URL, title to fax, description, keywords,
 * category and the extra pairs. Definition files are found by engine name under the application
 * folder. DefinitionReader keeps at most one definition read ahead, together with its file stamp,
 * and hands it out only when the same engine is asked for and the stamp still matches.
 */
#include "core/submit/request.h"

#include "core/base/app_dir.h"
#include "core/base/file_limits.h"
#include "core/base/files.h"
#include "core/base/ini_file.h"
#include "core/base/settings.h"
#include "core/base/text.h"
#include "core/engines/catalogue.h"
#include "core/site/site_record.h"
#include "core/submit/builtin.h"
#include "core/submit/form_encoding.h"

#include <cerrno>
#include <cstdint>
#include <utility>

namespace veltrop {

namespace {

// The category list. scripts/make-data.py reads the texts between the two marker lines
// to write data/categories.vlx, so keep one quoted text per line here.
const std::array<std::string_view, kCategoryCount> kCategories = {
    // category texts: begin
    "Arts & Entertainment => General",       // 0
    "Arts & Entertainment => Books",         // 1
    "Arts & Entertainment => Dance",         // 2
    "Arts & Entertainment => Events",        // 3
    "Arts & Entertainment => Fashion",       // 4
    "Arts & Entertainment => Games",         // 5
    "Arts & Entertainment => Magazines",     // 6
    "Arts & Entertainment => Movies",        // 7
    "Arts & Entertainment => Music",         // 8
    "Arts & Entertainment => Restaurants",   // 9
    "Arts & Entertainment => Television",    // 10
    "Automotive => General",                 // 11
    "Automotive => Audio",                   // 12
    "Automotive => Insurance",               // 13
    "Automotive => Rental",                  // 14
    "Automotive => Clubs",                   // 15
    "Automotive => Maintenance",             // 16
    "Automotive => Sports",                  // 17
    "Business => General",                   // 18
    "Business => Accounting",                // 19
    "Business => Banking",                   // 20
    "Business => Consultants",               // 21
    "Business => Economics",                 // 22
    "Business => Employment",                // 23
    "Business => Finance",                   // 24
    "Business => Insurance",                 // 25
    "Business => Law",                       // 26
    "Business => Mail Order",                // 27
    "Business => Supplies",                  // 28
    "Communications => General",             // 29
    "Communications => Advertising",         // 30
    "Communications => Consultants",         // 31
    "Communications => Media",               // 32
    "Communications => Public Relations",    // 33
    "Communications => Publishers",          // 34
    "Communications => Telecommunications",  // 35
    "Computer => Consultants",               // 36
    "Computer => Hardware",                  // 37
    "Computer => Internet",                  // 38
    "Computer => Multimedia",                // 39
    "Computer => Services",                  // 40
    "Computer => Software",                  // 41
    "Computer => Supplies",                  // 42
    "Computer => Training",                  // 43
    "Computer => Web Hosting",               // 44
    "Computer => Web Design",                // 45
    "Consumer => General",                   // 46
    "Consumer => Antiques",                  // 47
    "Consumer => Appliances",                // 48
    "Consumer => Art",                       // 49
    "Consumer => Children",                  // 50
    "Consumer => Clothing",                  // 51
    "Consumer => Electronics",               // 52
    "Consumer => Flowers and Gardening",     // 53
    "Consumer => Food and Beverage",         // 54
    "Consumer => Furniture",                 // 55
    "Consumer => Goods",                     // 56
    "Consumer => Health Care",               // 57
    "Consumer => Household",                 // 58
    "Consumer => Insurance",                 // 59
    "Consumer => Mail Order",                // 60
    "Consumer => Music",                     // 61
    "Consumer => Services",                  // 62
    "Education => General",                  // 63
    "Education => Adult",                    // 64
    "Education => College",                  // 65
    "Education => Consultants",              // 66
    "Education => Distance",                 // 67
    "Education => Preschool",                // 68
    "Education => Supplies",                 // 69
    "Education => Vocational",               // 70
    "Government => General",                 // 71
    "Manufacturing => General",              // 72
    "Manufacturing => Agriculture",          // 73
    "Manufacturing => Chemical",             // 74
    "Manufacturing => Construction",         // 75
    "Manufacturing => Electronic",           // 76
    "Manufacturing => Food",                 // 77
    "Manufacturing => Furniture",            // 78
    "Manufacturing => Instruments",          // 79
    "Manufacturing => Machinery",            // 80
    "Manufacturing => Metals",               // 81
    "Manufacturing => Mining",               // 82
    "Manufacturing => Oil and Gas",          // 83
    "Manufacturing => Paper",                // 84
    "Manufacturing => Pharmaceutical",       // 85
    "Manufacturing => Printing",             // 86
    "Manufacturing => Textile",              // 87
    "Medical => General",                    // 88
    "Medical => Clinics",                    // 89
    "Medical => Dental",                     // 90
    "Medical => Hospitals",                  // 91
    "Medical => Insurance",                  // 92
    "Medical => Laboratories",               // 93
    "Medical => Nursing",                    // 94
    "Medical => Research",                   // 95
    "Medical => Supplies",                   // 96
    "Medical => Veterinary",                 // 97
    "Military => General",                   // 98
    "Miscellaneous",                         // 99
    "Personal",                              // 100
    "Real Estate => General",                // 101
    "Real Estate => Agents",                 // 102
    "Real Estate => Architecture",           // 103
    "Real Estate => Brokers",                // 104
    "Real Estate => Commercial",             // 105
    "Real Estate => Construction",           // 106
    "Real Estate => Maintenance and Repair", // 107
    "Real Estate => Mortgages",              // 108
    "Real Estate => Rentals",                // 109
    "Real Estate => Residential",            // 110
    "Technology => General",                 // 111
    "Technology => Consultants",             // 112
    "Technology => Engineering",             // 113
    "Technology => Research",                // 114
    "Technology => Science",                 // 115
    "Technology => Services",                // 116
    "Transportation = General",              // 117
    "Transportation => Airline",             // 118
    "Transportation => Airplanes (Small)",   // 119
    "Transportation => Automobile",          // 120
    "Transportation => Boats",               // 121
    "Transportation => Bus",                 // 122
    "Transportation => Helecopter",          // 123
    "Transportation => Insurance",           // 124
    "Transportation => Motorcycles",         // 125
    "Transportation => Services",            // 126
    "Transportation => Shipping",            // 127
    "Transportation => Supplies",            // 128
    "Transportation => Trains",              // 129
    "Transportation => Trucks",              // 130
    "Travel => General",                     // 131
    "Travel => Airlines",                    // 132
    "Travel => Associations",                // 133
    "Travel => Car Rentals",                 // 134
    "Travel => Cruises and Excursions",      // 135
    "Travel => Hotels",                      // 136
    "Travel => Publications",                // 137
    "Travel => Agents",                      // 138
    // category texts: end
};

// A site field that receives a default when it is empty, with its [Fields] key.
struct DefaultedField {
    // Member pointer into SiteRecord, so fieldDefaults can write each field and buildRequest can
    // read it by walking the same kDefaulted table.
    std::string SiteRecord::*field;
    // Key looked up in [Fields]; its value, not this key, becomes the parameter name in the body.
    std::string_view key;
    // Written into the site only when the field is empty; a field the user filled is never
    // replaced.
    std::string_view defaultText;
};

// Title to fax, in the order their pairs go into the body.
const DefaultedField kDefaulted[] = {
    {&SiteRecord::title, "TITLE", "None Entered"},
    {&SiteRecord::name, "NAME", "None Entered"},
    {&SiteRecord::email, "EMAIL", "None@Entered"},
    {&SiteRecord::company, "COMPANY", "None Entered"},
    {&SiteRecord::address, "ADDRESS", "None Entered"},
    {&SiteRecord::city, "CITY", "None Entered"},
    {&SiteRecord::state, "STATE", "NA"},
    {&SiteRecord::zip, "ZIP", "00000"},
    {&SiteRecord::country, "COUNTRY", "NA"},
    {&SiteRecord::phone, "PHONE", "000-000-0000"},
    {&SiteRecord::fax, "FAX", "000-000-0000"},
};

// Section names passed to IniFile::readString; the keys read under them are spelled in place at
// each call.
constexpr std::string_view kSite = "SITE";
constexpr std::string_view kFields = "Fields";
constexpr std::string_view kCategorySection = "Categories";
constexpr std::string_view kExtraFields = "ExtraFields";

// Each pair is followed by '&', so a body that holds any pair ends with '&': appending "u" and "x"
// to an empty body gives "u=x&". Nothing is encoded here, so callers pass values that are already
// encoded, or definition texts meant to go out as written.
void appendPair(std::string& body, std::string_view name, std::string_view value) {
    body += name;
    body += '=';
    body += value;
    body += '&';
}

// The keywords as one text: key1 … key18 joined by ", ", empty ones included.
std::string joinedKeywords(const SiteRecord& site) {
    std::string joined;
    // The separator goes before every entry but the first, so keys "a", "" and "b" give "a, , b".
    for (std::size_t i = 0; i < site.keys.size(); ++i) {
        if (i > 0)
            joined += ", ";
        joined += site.keys[i];
    }
    return joined;
}

} // namespace

// A reference to the array of static storage duration, valid for the whole program.
const std::array<std::string_view, kCategoryCount>& categoryTexts() {
    return kCategories;
}

// Linear scan with exact comparison. An unknown text returns 0, the same as the entry at 0, so an
// unmatched category is sent as the engine's value for index 0.
int categoryIndex(std::string_view text) {
    for (std::size_t i = 0; i < kCategories.size(); ++i)
        if (kCategories[i] == text)
            return static_cast<int>(i);
    return 0;
}

// Splits at the first comma only: "a,b,c" gives name "a" and value "b,c". ",x" is found, with an
// empty name. Text without a comma is not found, and the caller skips it.
ExtraPair splitPair(std::string_view text) {
    ExtraPair pair;
    const auto comma = text.find(',');
    if (text.empty() || comma == std::string_view::npos)
        return pair;
    pair.found = true;
    pair.name = std::string(text.substr(0, comma));
    pair.value = std::string(text.substr(comma + 1));
    return pair;
}

// Taken by value so a non-empty text is moved out, not copied.
std::string descriptionOrDefault(std::string joined) {
    if (joined.empty())
        return std::string(kNoDescription);
    return joined;
}

// Fills every empty field of kDefaulted in table order, then key1. The description is returned
// rather than stored, so the site's own description fields keep what the user typed.
std::string fieldDefaults(SiteRecord& site, std::string joined) {
    for (const auto& d : kDefaulted) {
        std::string& value = site.*d.field;
        if (value.empty())
            value = std::string(d.defaultText);
    }
    // With this default, the KEYWORDS pair begins with the site's full URL when the user left the
    // first keyword empty.
    if (site.keys[0].empty())
        site.keys[0] = site.fullUrl;
    return descriptionOrDefault(std::move(joined));
}

std::optional<SubmissionRequest> buildRequest(const AppDir& dir, std::string_view engine,
                                              SiteRecord& site, const Endpoints& endpoints) {
    // Checked before any file access, so a site without a URL never causes a read or a throw.
    if (site.fullUrl.empty())
        return std::nullopt;
    // The path is built before the name check so that the IoError thrown for a name that is not a
    // plain definition file name carries it, reported as ENOENT.
    const std::string path = definitionPath(dir, engine);
    // A name with a path separator could only lead outside the data folder.
    if (!namesDefinitionFile(engine))
        throw IoError(path, ENOENT);
    // Read with the engine-definition size limit from file_limits.
    const IniFile definition(path, IniLines::Cut, limits::kEngineDefinitionBytes);
    // Hands over to the overload taking an IniFile, so both paths build identical bodies.
    return buildRequest(engine, site, endpoints, definition);
}

namespace {

// readDefinition, also giving the stamp of the file read.
std::optional<IniFile> readStampedDefinition(const AppDir& dir, std::string_view engine,
                                             std::optional<FileStamp>& stamp) {
    // Cleared first, so every early return leaves no stamp from an earlier call; readAhead relies
    // on an empty stamp meaning nothing was read.
    stamp.reset();
    if (!namesDefinitionFile(engine))
        return std::nullopt;
    const std::string path = definitionPath(dir, engine);
    // Text and stamp come from one read, so the stamp describes exactly the bytes that are parsed
    // below.
    auto text = readFileIfExists(path, limits::kEngineDefinitionBytes, stamp);
    if (!text)
        return std::nullopt;
    // Parses the text already in memory; the path is passed along, presumably for error reporting.
    return IniFile::fromText(std::move(*text), path);
}

// The wall clock in nanoseconds since the epoch, as file times are kept.
std::int64_t wallClockNs() {
    // The count is compared with file stamps in settledBefore, so both must use the same epoch and
    // unit.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

// The same read as readStampedDefinition, with the stamp dropped.
std::optional<IniFile> readDefinition(const AppDir& dir, std::string_view engine) {
    std::optional<FileStamp> stamp;
    return readStampedDefinition(dir, engine, stamp);
}

// settled is the age a file must reach before readAhead may keep it; it defaults to kSettled, two
// seconds.
DefinitionReader::DefinitionReader(const AppDir& dir, std::chrono::nanoseconds settled)
    : dir_(dir), settled_(settled) {}

std::optional<IniFile> DefinitionReader::read(std::string_view engine) {
    // A kept definition is used only for the engine it was read for. A read for any other engine
    // falls through to a fresh read and leaves the kept one in place.
    if (ahead_ && engine == aheadEngine_) {
        const std::optional<FileStamp> now = regularFileStamp(definitionPath(dir_, engine));
        // Taken out before the stamp comparison, so a kept definition serves at most one read(),
        // whether or not it is still valid.
        std::optional<IniFile> definition = std::exchange(ahead_, std::nullopt);
        aheadEngine_.clear();
        // The file is stamped again now. A file that is gone, or whose stamp differs, discards the
        // kept copy, and readDefinition decides afresh, including the case where the file is
        // missing.
        if (now && *now == aheadStamp_)
            return definition;
    }
    return readDefinition(dir_, engine);
}

void DefinitionReader::readAhead(std::string_view engine) noexcept {
    // Already holding this engine's definition, so the file is not read twice.
    if (ahead_ && engine == aheadEngine_)
        return;
    // The old copy is dropped before the attempt, so a failed read ahead leaves nothing kept.
    ahead_.reset();
    aheadEngine_.clear();
    try {
        // Taken before the file is read, so the settled window is measured from the start of the
        // read. Under the default two seconds, a file changed one second before the start is not
        // kept.
        const std::int64_t startedNs = wallClockNs();
        std::optional<FileStamp> stamp;
        std::optional<IniFile> definition = readStampedDefinition(dir_, engine, stamp);
        // A file changed only just could change again unseen; read() then reads it afresh.
        if (!definition || !stamp || !stamp->settledBefore(startedNs, settled_.count()))
            return;
        // Engine, stamp and definition are set together only after every check has passed, so
        // read() never sees a partial state.
        aheadEngine_ = engine;
        aheadStamp_ = *stamp;
        ahead_ = std::move(definition);
    } catch (...) {
        // read() meets the failure again, at the engine it concerns.
        ahead_.reset();
        aheadEngine_.clear();
    }
}

// Order of the body: URL, title to fax, DESC, KEYWORDS, category, then the extra pairs. A key that
// is missing or empty in [Fields] leaves its pair out.
std::optional<SubmissionRequest> buildRequest(std::string_view engine, SiteRecord& site,
                                              const Endpoints& endpoints,
                                              const IniFile& definition) {
    if (site.fullUrl.empty())
        return std::nullopt;
    SubmissionRequest request;
    std::string& body = request.body;
    // Only an empty parameter name in [Fields] leaves the URL pair out.
    if (const auto name = definition.readString(kFields, "URL"); !name.empty())
        appendPair(body, name, formEncode(site.fullUrl));

    // Defaults are written into the site before the loop below reads the fields, so empty fields
    // go out with their default texts. The description is joined before the defaults are applied.
    const std::string description = fieldDefaults(site, site.joinedDescription());

    for (const auto& d : kDefaulted)
        if (const auto name = definition.readString(kFields, d.key); !name.empty())
            appendPair(body, name, formEncode(site.*d.field));
    if (const auto name = definition.readString(kFields, "DESC"); !name.empty())
        appendPair(body, name, formEncode(description));
    if (const auto name = definition.readString(kFields, "KEYWORDS"); !name.empty())
        appendPair(body, name, formEncode(joinedKeywords(site)));

    // The index becomes the [Categories] key, so "Automotive => General" reads key "11". The value
    // is stored unencoded and is also passed to builtinAction.
    const int index = categoryIndex(site.category);
    request.categoryValue = definition.readString(kCategorySection, std::to_string(index));
    if (const auto name = definition.readString(kFields, "category"); !name.empty())
        appendPair(body, name, request.categoryValue);

    // A missing or empty count means no extra pairs; any other non-numeric text throws from
    // toDecimalInt32.
    std::string countText = definition.readString(kExtraFields, "extrafields");
    if (countText.empty())
        countText = "0";
    // The count is decimal (no hexadecimal form, no blanks) and kept as an unsigned 8-bit
    // number: 256 gives none, -1 gives 255.
    const auto count = static_cast<std::uint8_t>(toDecimalInt32(countText));
    // k is wider than count, which is at most 255, so the loop always ends. With extrafields=2,
    // Extra1 and Extra2 are read, and entries without a comma are skipped.
    for (unsigned k = 1; k <= count; ++k) {
        const auto pair =
            splitPair(definition.readString(kExtraFields, "Extra" + std::to_string(k)));
        if (pair.found)
            appendPair(body, pair.name, pair.value);
    }

    // Read as written. The method is not checked here; callers test it with isSendableMethod.
    request.actionUrl = definition.readString(kSite, "ACTION");
    request.method = definition.readString(kSite, "METHOD");
    request.homeUrl = definition.readString(kSite, "URL");
    // A built-in action for this engine replaces the ACTION text. When builtinAction returns
    // nothing, ACTION stands.
    if (auto action = builtinAction(engine, site, request.categoryValue, endpoints))
        request.actionUrl = std::move(*action);
    return request;
}

std::string missingDefinitionMessage(std::string_view engine) {
    return "Data file for " + std::string(engine) + " missing.";
}

// Case-sensitive, so "post" cannot be sent, even though keys are looked up regardless of case.
bool isSendableMethod(std::string_view method) {
    return method == "POST" || method == "GET";
}

// For engine "foo" and method "PUT": Unsupported METHOD "PUT" in data/foo.vlx: only POST and GET
// can be sent.
std::string methodFailureText(std::string_view engine, std::string_view method) {
    std::string text = "Unsupported METHOD \"";
    text += method;
    text += "\" in data/";
    text += engine;
    text += ".vlx: only POST and GET can be sent";
    return text;
}

} // namespace veltrop
