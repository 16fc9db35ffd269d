/*
 * Keeps the program's settings in one INI section and moves them between Settings and that file.
 * Tables of member pointers name each stored text and switch, and endpointValues lists the
 * endpoints, so get, set and settingsFrom walk the same names. load reads the file with whole
 * lines; a file not readable as settings is set aside under the store lock and replaced by
 * defaults. Every write reopens the file under the lock and writes only the values this program
 * changed against the settings it loaded, or ones the file lacks, so values another program wrote
 * in between survive.
 */
#include "core/base/settings.h"

#include "core/base/engine_names.h"
#include "core/base/file_limits.h"
#include "core/base/files.h"
#include "core/base/ini_file.h"
#include "core/base/text.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

namespace veltrop {

namespace {

// Every setting lives in this one section; readableAsSettings also demands it of any file that is
// not blank.
constexpr std::string_view kSection = "init";

struct TextValue {
    std::string_view name;
    std::string Settings::*member;
};
struct SwitchValue {
    std::string_view name;
    bool Settings::*member;
};

// Names match without regard to letter case through iequals. The order here is only the lookup
// order: the file order comes from kOrder and kLaterValues.
const TextValue kTexts[] = {
    {"OrvikName", &Settings::orvikName},
    {"OrvikURL", &Settings::orvikUrl},
    {"ProxyServer", &Settings::proxyServer},
    {"ProxyPort", &Settings::proxyPort},
    {"HTTPTimeOut", &Settings::httpTimeOut},
    {"SMTPServer", &Settings::smtpServer},
    {"EMAILaddr", &Settings::emailAddr},
    {"EMAILFrom", &Settings::emailFrom},
    {"EMAILSubject", &Settings::emailSubject},
    {"SubmissionWAV", &Settings::submissionWav},
    {"SiteRunWAV", &Settings::siteRunWav},
    {"CompleteWAV", &Settings::completeWav},
    {"FailureWAV", &Settings::failureWav},
    {"RequestsAtOnce", &Settings::requestsAtOnce},
    {"SMTPPort", &Settings::smtpPort},
    {"SMTPSecurity", &Settings::smtpSecurity},
    {"SMTPUser", &Settings::smtpUser},
    {"SMTPPasswordCommand", &Settings::smtpPasswordCommand},
    {"IndexNowResendHours", &Settings::indexNowResendHours},
    {"SMTPCAFile", &Settings::smtpCaFile},
    {"CAFile", &Settings::caFile},
    {"RankSourcePauseMs", &Settings::rankSourcePauseMs},
    {"RankTrackerSize", &Settings::rankTrackerSize},
};

// Values added after the first settings table: written only once they differ from their
// defaults (or are already in the file), so an older file gains no lines it does not need.
const std::string_view kLaterValues[] = {
    "RequestsAtOnce",      "SMTPPort",       "SMTPSecurity",        "SMTPUser",
    "SMTPPasswordCommand", "SMTPCAFile",     "IndexNowResendHours", "CAFile",
    "RankSourcePauseMs",   "RankTrackerSize"};

const SwitchValue kSwitches[] = {
    {"Proxy", &Settings::proxy},           {"AutoMail", &Settings::autoMail},
    {"AutoHTML", &Settings::autoHtml},     {"AutoText", &Settings::autoText},
    {"PBForward", &Settings::pbForward},   {"WAVSubmission", &Settings::wavSubmission},
    {"WAVSiteRun", &Settings::wavSiteRun}, {"WAVComplete", &Settings::wavComplete},
    {"WAVFailure", &Settings::wavFailure},
};

// Every stored value in the order the settings table lists them.
const std::string_view kOrder[] = {
    "OrvikName",  "OrvikURL",      "Proxy",        "ProxyServer",   "ProxyPort",  "HTTPTimeOut",
    "AutoMail",   "AutoHTML",      "AutoText",     "PBForward",     "FirstTime",  "SMTPServer",
    "EMAILaddr",  "EMAILFrom",     "EMAILSubject", "WAVSubmission", "WAVSiteRun", "WAVComplete",
    "WAVFailure", "SubmissionWAV", "SiteRunWAV",   "CompleteWAV",   "FailureWAV"};

// Endpoint values: stored name -> the text it holds.
template <class E> auto endpointValues(E& e) {
    // The pointer type follows E: for const Endpoints it points to const strings, so the same list
    // serves get as well as set and settingsFrom. Map entries get a prefix, such as "Submit."
    // before an engine name.
    std::vector<std::pair<std::string, decltype(&e.updateUrl)>> out;
    for (auto& [name, value] : e.submit)
        out.emplace_back("Submit." + name, &value);
    out.emplace_back("InfospaceFormValue", &e.infospaceFormValue);
    out.emplace_back("AnzwersFormValue", &e.anzwersFormValue);
    for (auto& [name, value] : e.rank)
        out.emplace_back("Rank." + name, &value);
    for (auto& [name, value] : e.lookup)
        out.emplace_back("Lookup." + name, &value);
    out.emplace_back("UpdateURL", &e.updateUrl);
    out.emplace_back("SignupURL", &e.signupUrl);
    out.emplace_back("ProductHomePage", &e.productHomePage);
    out.emplace_back("MakerHomePage", &e.makerHomePage);
    out.emplace_back("MakerWebAddress", &e.makerWebAddress);
    out.emplace_back("UpdateTimeOut", &e.updateTimeOut);
    for (auto& [name, value] : e.indexNow)
        out.emplace_back("IndexNow." + name, &value);
    return out;
}

} // namespace

const std::array<std::pair<std::string_view, std::string_view>, 6>& indexNowEngineEndpoints() {
    return engine_names::kIndexNowEngines;
}

Endpoints Endpoints::defaults() {
    // No real service answers at these hosts: the engines of the catalogue are
    // configured per installation, and the tests point every endpoint at 127.0.0.1.
    Endpoints e;
    for (auto name : engine_names::kBuiltinEngines)
        e.submit.emplace(std::string(name),
                         "http://submit." + foldedWithoutBlanks(name) + ".example");
    e.infospaceFormValue = "60718294";
    e.anzwersFormValue = "kQ57MMRTZ1E6F09D2B8A41C3E7F605A2C9D84E1B";
    for (auto name : engine_names::kSearchEngines) {
        e.rank.emplace(std::string(name),
                       "http://search." + foldedWithoutBlanks(name) + ".example");
        e.lookup.emplace(std::string(name), "http://www." + foldedWithoutBlanks(name) + ".example");
    }
    e.updateUrl = "http://www.norvane.example/veltrop/engines/vleng.zip";
    e.updateTimeOut = "60";
    e.signupUrl = "http://www.norvane.example/cgi-win/polyform.exe/norvaneannounce";
    e.productHomePage = "http://www.norvane.example/veltrop/";
    e.makerHomePage = "http://www.norvane.example/";
    e.makerWebAddress = "www.norvane.example";
    for (const auto& [name, endpoint] : engine_names::kIndexNowEngines)
        e.indexNow.emplace(std::string(name), std::string(endpoint));
    return e;
}

std::string Endpoints::submitEndpoint(const std::string& engine) const {
    auto it = submit.find(engine);
    return it == submit.end() ? std::string() : it->second;
}

long Endpoints::updateTimeoutMs() const {
    // "90" gives 90000 ms; a text that is not a number, zero or a negative gives 60000.
    const auto seconds = parseInt32(updateTimeOut);
    return seconds && *seconds > 0 ? static_cast<long>(*seconds) * 1000 : 60000;
}

Settings::Settings() {
    // The report URL starts equal to the endpoints' maker home page; settingsFrom keeps it so when
    // the file has no OrvikURL.
    orvikUrl = endpoints.makerHomePage;
}

std::uint16_t Settings::proxyPortNumber() const {
    // "8080" gives 8080; an empty text, a non-number or anything outside 0 to 65535 gives 80.
    const auto v = parseInt32(proxyPort);
    if (!v || *v < 0 || *v > 65535)
        return 80;
    return static_cast<std::uint16_t>(*v);
}

std::int32_t Settings::requestTimeOutMs() const {
    // The seconds are turned into milliseconds by appending three zeros to the text, so "30"
    // becomes "30000".
    return toInt32(httpTimeOut + "000");
}

std::vector<CertificateFile> Settings::webCertificateFiles() const {
    std::vector<CertificateFile> files;
    if (!caFile.empty())
        files.push_back({caFile, "CAFile"});
    return files;
}

std::vector<CertificateFile> Settings::mailCertificateFiles() const {
    std::vector<CertificateFile> files = webCertificateFiles();
    if (!smtpCaFile.empty())
        files.push_back({smtpCaFile, "SMTPCAFile"});
    return files;
}

int Settings::requestsAtOnceNumber() const {
    // A non-number gives 1; a number is clamped to 1..kMaxRequestsAtOnce, so "0" gives 1.
    const auto v = parseInt32(requestsAtOnce);
    if (!v)
        return 1;
    return std::clamp(*v, 1, kMaxRequestsAtOnce);
}

int Settings::rankSourcePauseNumber() const {
    const auto v = parseInt32(rankSourcePauseMs);
    // Zero is kept; a negative or a non-number gives 1000 ms.
    return v && *v >= 0 ? *v : 1000;
}

std::string Settings::rankSourceValue(std::string_view source, std::string_view field) const {
    // Entries are keyed "source.field": source "A" and field "URL" look up "A.URL"; a missing one
    // gives an empty text.
    const auto it = rankSources.find(std::string(source) + "." + std::string(field));
    return it == rankSources.end() ? std::string() : it->second;
}

bool CaseInsensitiveLess::operator()(const std::string& a, const std::string& b) const {
    return icompare(a, b) < 0;
}

namespace {

// The part of a stored name after "RankSource.", when it is one of a ranking source's.
std::optional<std::string_view> rankSourceKey(std::string_view name) {
    // The name must be longer than the prefix, so the key after it is never empty; the prefix
    // itself matches in any letter case.
    if (name.size() <= kRankSourcePrefix.size() ||
        !iequals(name.substr(0, kRankSourcePrefix.size()), kRankSourcePrefix))
        return std::nullopt;
    return name.substr(kRankSourcePrefix.size());
}

} // namespace

bool readSwitch(std::string_view stored, bool defaultValue) {
    // Only the number 1 turns a switch on: "0" and "2" both give false, and only a text that is
    // not a number gives the default.
    const auto v = parseInt32(stored);
    if (!v)
        return defaultValue;
    if (*v == 1)
        return true;
    return false; // 0 turns it off; other numbers leave the control as created: off
}

bool readFlag(std::string_view stored, bool defaultValue) {
    // Unlike readSwitch, any non-zero number is true, so "2" gives true.
    const auto v = parseInt32(stored);
    if (!v)
        return defaultValue;
    return *v != 0;
}

// Names are tried in a fixed order, texts, switches, FirstTime, endpoints and rank sources, and
// the first match wins. A name with the rank-source prefix always succeeds, giving an empty value
// for an unknown source; any other unknown name returns false with value untouched.
bool Settings::get(std::string_view name, std::string& value) const {
    for (const auto& t : kTexts)
        if (iequals(t.name, name)) {
            value = this->*t.member;
            return true;
        }
    for (const auto& s : kSwitches)
        if (iequals(s.name, name)) {
            value = (this->*s.member) ? "1" : "0";
            return true;
        }
    if (iequals(name, "FirstTime")) {
        value = firstTime ? "1" : "0";
        return true;
    }
    for (const auto& [key, ptr] : endpointValues(endpoints))
        if (iequals(key, name)) {
            value = *ptr;
            return true;
        }
    if (const auto key = rankSourceKey(name)) {
        const auto it = rankSources.find(std::string(*key));
        value = it == rankSources.end() ? std::string() : it->second;
        return true;
    }
    return false;
}

std::vector<std::string> Settings::endpointNames() const {
    std::vector<std::string> names;
    for (const auto& value : endpointValues(endpoints))
        names.push_back(value.first);
    return names;
}

// Mirrors get in the same order. A switch given anything but 1 becomes off and FirstTime given a
// non-number becomes true, so a caller that must reject such values asks refusal first.
bool Settings::set(std::string_view name, std::string_view value) {
    for (const auto& t : kTexts)
        if (iequals(t.name, name)) {
            this->*t.member = std::string(value);
            return true;
        }
    for (const auto& s : kSwitches)
        if (iequals(s.name, name)) {
            this->*s.member = readSwitch(value, false);
            return true;
        }
    if (iequals(name, "FirstTime")) {
        firstTime = readFlag(value, true);
        return true;
    }
    for (auto& [key, ptr] : endpointValues(endpoints))
        if (iequals(key, name)) {
            *ptr = std::string(value);
            return true;
        }
    if (const auto key = rankSourceKey(name)) {
        rankSources[std::string(*key)] = std::string(value);
        return true;
    }
    return false;
}

// Only switches and FirstTime are checked: a switch takes exactly 0 or 1, FirstTime any number.
// Every other name, known or not, is accepted.
std::optional<std::string> Settings::refusal(std::string_view name, std::string_view value) {
    const auto number = parseInt32(value);
    for (const auto& s : kSwitches)
        if (iequals(s.name, name)) {
            if (number && (*number == 0 || *number == 1))
                return std::nullopt;
            return "'" + std::string(value) + "' is not a value for " + std::string(s.name) +
                   ", a switch: give 1 (on) or 0 (off)";
        }
    if (iequals(name, "FirstTime") && !number)
        return "'" + std::string(value) +
               "' is not a value for FirstTime, a flag: give 1 (true) or 0 (false)";
    return std::nullopt;
}

SettingsStore::SettingsStore(std::string path) : path_(std::move(path)) {}

std::string SettingsStore::defaultPath() {
    // XDG_CONFIG_HOME wins when set and non-empty, then HOME with ".config"; without either the
    // path is relative, ".config/Norvane/Veltrop.ini" under the working folder.
    std::string base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::string(home) + "/.config";
    else
        base = ".config";
    return base + "/Norvane/Veltrop.ini";
}

namespace {

Settings settingsFrom(const IniFile& ini) {
    // Each value is read with the default-constructed one as fallback, so a missing key keeps its
    // default; a missing switch reads "0", off, and a missing FirstTime "1", true.
    Settings s;
    for (const auto& t : kTexts)
        s.*t.member = ini.readString(kSection, t.name, s.*t.member);
    for (const auto& sw : kSwitches)
        s.*sw.member = readSwitch(ini.readString(kSection, sw.name, "0"), false);
    s.firstTime = readFlag(ini.readString(kSection, "FirstTime", "1"), true);
    for (auto& [key, ptr] : endpointValues(s.endpoints))
        *ptr = ini.readString(kSection, key, *ptr);
    // Rank sources are found by scanning every line of the section for the prefix, since their
    // names are not known in advance.
    for (const auto& [key, value] : ini.sectionViews(kSection))
        if (const auto name = rankSourceKey(key))
            s.rankSources[std::string(*name)] = std::string(value);
    // The report URL follows the maker's home page unless the user set one.
    if (!ini.valueExists(kSection, "OrvikURL"))
        s.orvikUrl = s.endpoints.makerHomePage;
    return s;
}

// Creates the folders of the store (…/Norvane) one level at a time.
void ensureFolders(const std::string& path) {
    // For "/a/b/s.ini" the folder is "/a/b" and the loop creates "/a" then "/a/b"; starting at 1
    // skips a leading slash. A name without a slash, or directly under the root, needs no folder.
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0)
        return;
    const std::string folder = path.substr(0, slash);
    std::size_t at = 1;
    while ((at = folder.find('/', at)) != std::string::npos) {
        ensureDir(folder.substr(0, at));
        ++at;
    }
    ensureDir(folder);
}

// Writes settings into the file as it stands now, under the folder's lock. With loaded,
// a value is this program's to write only when it differs from loaded; without it, every
// value is. A value of the settings table the file lacks is always written, so the file
// holds the whole table after the first write.
void writeValues(const std::string& path, const Settings& settings, const Settings* loaded) {
    ensureFolders(path);
    // The lock is taken before the file is read, so the whole read, change and save is one step
    // against other programs writing the same store.
    const StoreLock lock(path);
    IniFile ini(path, IniLines::Whole, limits::kSettingsBytes);
    // Without loaded every value counts as changed; with it, a value counts only when it differs
    // from the loaded one or loaded has no such name. A change to ProxyPort alone thus leaves an
    // SMTPServer another program wrote in place.
    const auto changed = [loaded](std::string_view name, const std::string& value) {
        std::string before;
        return loaded == nullptr || !loaded->get(name, before) || before != value;
    };
    for (auto name : kOrder) {
        std::string value;
        settings.get(name, value);
        if (changed(name, value) || !ini.valueExists(kSection, name))
            ini.writeString(kSection, name, value);
    }
    // The values added later and the endpoints are written once they differ from their
    // defaults or are already in the file.
    const Settings defaults;
    // Unlike the table, an absent value equal to its default is never added, even without loaded;
    // one already in the file is rewritten when changed, also back to its default.
    const auto writeOptional = [&](std::string_view name) {
        std::string value;
        std::string defaultValue;
        settings.get(name, value);
        defaults.get(name, defaultValue);
        if (changed(name, value) && (value != defaultValue || ini.valueExists(kSection, name)))
            ini.writeString(kSection, name, value);
    };
    for (auto name : kLaterValues)
        writeOptional(name);
    for (const auto& value : endpointValues(settings.endpoints))
        writeOptional(value.first);
    // A source's stored name is the prefix followed by its "source.field" key, the same form that
    // get and rankSourceKey take apart.
    for (const auto& value : settings.rankSources)
        writeOptional(std::string(kRankSourcePrefix) + value.first);
    ini.save();
}

// save passes false here, so any saved file clears the first-run flag; write stores firstTime as
// it is.
Settings withFirstTime(const Settings& settings, bool firstTime) {
    Settings copy = settings;
    copy.firstTime = firstTime;
    return copy;
}

// "<path>.unreadable-YYYYMMDD-HHMMSS" in local time, with "-2", "-3"... after it when a
// file of that name is there already.
std::string keepUnreadable(const std::string& path) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string base = path + ".unreadable-" + stamp;
    for (int n = 1;; ++n) {
        std::string kept = n == 1 ? base : base + "-" + std::to_string(n);
        // RENAME_NOREPLACE makes the rename fail with EEXIST when the name is taken, and the loop
        // moves on to the next suffix; any other failure throws IoError.
        int rc = ::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, kept.c_str(), RENAME_NOREPLACE);
        // EINVAL means the file system does not support the flag: a taken name is skipped by
        // lstat, and a free one gets a plain rename.
        if (rc != 0 && errno == EINVAL) {
            // A file system that cannot refuse to replace: the name is looked at first.
            struct stat st {};
            if (::lstat(kept.c_str(), &st) == 0)
                continue;
            rc = ::rename(path.c_str(), kept.c_str());
        }
        if (rc == 0)
            return kept;
        if (errno != EEXIST)
            throw IoError(path, errno);
    }
}

} // namespace

bool readableAsSettings(std::string_view bytes) {
    // A NUL byte marks the file as unreadable and a blank file as readable, starting from
    // defaults; any other text needs an init section, in any letter case.
    if (bytes.find('\0') != std::string_view::npos)
        return false;
    if (bytes.find_first_not_of(" \t\r\n") == std::string_view::npos)
        return true;
    return IniFile::fromText(std::string(bytes), {}, IniLines::Whole).sectionExists(kSection);
}

Settings SettingsStore::load(std::string* notice) const {
    auto text = readFileIfExists(path_, limits::kSettingsBytes);
    if (text && !readableAsSettings(*text)) {
        // Another program may be setting it aside at the same moment: the file is looked at
        // again under the lock, and only the program that still finds it unreadable moves it.
        const StoreLock lock(path_);
        text = readFileIfExists(path_, limits::kSettingsBytes);
        if (text && !readableAsSettings(*text)) {
            const std::string kept = keepUnreadable(path_);
            // Writing with no loaded settings puts the whole table of defaults into a fresh file,
            // which is then read back as the text to parse.
            writeValues(path_, Settings{}, nullptr);
            text = readFileIfExists(path_, limits::kSettingsBytes);
            if (notice != nullptr)
                *notice = "The settings file " + path_ +
                          " could not be read as settings. It has been kept as " + kept +
                          ", and the settings start again from their defaults.";
        }
    }
    // A setting has no length limit: its file keeps every line whole.
    return settingsFrom(
        IniFile::fromText(text ? std::move(*text) : std::string(), path_, IniLines::Whole));
}

// The overloads with loaded write only what changed since loaded; those without write every table
// value. Each save clears FirstTime, each write keeps it.
void SettingsStore::save(const Settings& settings, const Settings& loaded) const {
    writeValues(path_, withFirstTime(settings, false), &loaded);
}

void SettingsStore::write(const Settings& settings, const Settings& loaded) const {
    writeValues(path_, settings, &loaded);
}

void SettingsStore::save(const Settings& settings) const {
    writeValues(path_, withFirstTime(settings, false), nullptr);
}

void SettingsStore::write(const Settings& settings) const {
    writeValues(path_, settings, nullptr);
}

} // namespace veltrop
