// Building the submission request of one engine for the current site: the engine's
// definition file (data/<engine>.vlx) names the form's address, its method, the form
// parameter of each site field, the engine's spelling of each category and its fixed
// extra parameters.
//
// Definition file sections and keys (names found without regard to letter case):
//   [SITE]        ACTION (the form's address), METHOD ("POST" or "GET"), URL (home page)
//   [Fields]      URL TITLE NAME EMAIL COMPANY ADDRESS CITY STATE ZIP COUNTRY PHONE FAX
//                 DESC KEYWORDS category: the parameter name of each site field
//   [Categories]  "0" to "138": the engine's value for each category index
//   [ExtraFields] extrafields=N, Extra1 … ExtraN: "name,value" sent as they stand
//
// Every text the user typed is form-encoded on its way into the body or a URL query;
// the texts of the definition file go out exactly as written.
#pragma once

#include "core/base/app_dir.h"
#include "core/base/files.h"
#include "core/base/ini_file.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace veltrop {

struct Endpoints;
struct SiteRecord;

inline constexpr std::string_view kFormContentType = "application/x-www-form-urlencoded";
inline constexpr std::string_view kNoDescription = "No Description Entered";

struct SubmissionRequest {
    std::string actionUrl;
    std::string method; // the METHOD text as read; see isSendableMethod
    std::string body;   // sent only with "POST"
    std::string contentType = std::string(kFormContentType);
    std::string homeUrl;       // [SITE] URL, for the error log
    std::string categoryValue; // the engine's value for the site's category

    bool operator==(const SubmissionRequest&) const = default;
};

// The fixed category list that maps a site's category text to the index under which
// each engine's [Categories] section spells it. The bundled category file holds the same
// texts in the same order.
inline constexpr std::size_t kCategoryCount = 139;
const std::array<std::string_view, kCategoryCount>& categoryTexts();
// Position of text in the list (exact comparison: letter case and blanks count); 0 when
// no entry is equal.
int categoryIndex(std::string_view text);

// An [ExtraFields] entry split at its first comma.
struct ExtraPair {
    bool found = false;
    std::string name;
    std::string value; // later commas stay in the value
};
ExtraPair splitPair(std::string_view text);

// The joined description, or "No Description Entered" when it is empty.
std::string descriptionOrDefault(std::string joined);

// Writes the defaults into the empty fields of the site (title to fax in the order title,
// name, e-mail, company, address, city, state, postal code, country, phone, fax, then key1
// := the full URL) and returns the joined description with its default applied. The
// description itself stays as it is.
std::string fieldDefaults(SiteRecord& site, std::string joined);

// Builds the request for engine from its definition file and the site, writing the field
// defaults into the site. Returns nothing, and reads and writes nothing, when the site's
// full URL is empty. Throws ConvertError when [ExtraFields] extrafields is not a whole
// number, and IoError when the definition file cannot be read (a missing file reads as
// empty: the caller checks that it exists).
std::optional<SubmissionRequest> buildRequest(const AppDir& dir, std::string_view engine,
                                              SiteRecord& site, const Endpoints& endpoints);
// The same from a definition file already read (see readDefinition).
std::optional<SubmissionRequest> buildRequest(std::string_view engine, SiteRecord& site,
                                              const Endpoints& endpoints,
                                              const IniFile& definition);
// An engine's definition file, read once to learn both that it exists and what it says;
// nothing when there is no such file (a name holding a path separator has none). Throws
// IoError when it exists but cannot be read.
std::optional<IniFile> readDefinition(const AppDir& dir, std::string_view engine);

// Engine definitions read one engine ahead: while one engine's request is awaited the run
// reads the next engine's file (readAhead), and when it reaches that engine it takes what
// was read if the file is still the one read and unchanged (its stamp, taken again);
// otherwise it reads the file afresh. A file whose last change lies within `settled` of
// the moment it was read ahead is always read afresh, since a file system that keeps
// coarse times could not tell a second change within the same tick.
class DefinitionReader {
public:
    static constexpr std::chrono::nanoseconds kSettled = std::chrono::seconds(2);

    explicit DefinitionReader(const AppDir& dir, std::chrono::nanoseconds settled = kSettled);
    // The engine's definition, as readDefinition gives it.
    std::optional<IniFile> read(std::string_view engine);
    // Reads the engine's definition ahead of need. A file that is missing or cannot be read
    // is left for read() to meet.
    void readAhead(std::string_view engine) noexcept;

private:
    AppDir dir_;
    std::chrono::nanoseconds settled_;
    std::string aheadEngine_; // the engine read ahead; empty: none
    std::optional<IniFile> ahead_;
    FileStamp aheadStamp_;
};

// "Data file for <engine> missing.": the run ends early with it.
std::string missingDefinitionMessage(std::string_view engine);

// Whether a METHOD can be sent: exactly "POST" or "GET". Any other text ends the engine
// as failed with methodFailureText.
bool isSendableMethod(std::string_view method);
// The failure text of an engine whose METHOD cannot be sent, for the failed list and the
// error log.
std::string methodFailureText(std::string_view engine, std::string_view method);

} // namespace veltrop
