// The user's settings: the Options page values, the Page Builder's auto-forward switch,
// the first-use flag and the endpoint addresses. Kept in a per-user INI file, section
// "init", under the same value names, texts and defaults as the program has always used.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace veltrop {

// Addresses the program talks to. Every one is a setting with a compiled-in default.
struct Endpoints {
    // Built-in engine name (engine_names::kBuiltinEngines) -> scheme "://" host of its
    // submission endpoint.
    std::map<std::string, std::string> submit;
    std::string infospaceFormValue;
    std::string anzwersFormValue;
    // Search engine name (engine_names::kSearchEngines) -> scheme "://" host of its result
    // pages.
    std::map<std::string, std::string> rank;
    // Lookup engine name -> scheme "://" host of its search page.
    std::map<std::string, std::string> lookup;
    std::string updateUrl;       // the engine data archive
    std::string signupUrl;       // the first-use sign-up form's target
    std::string productHomePage; // Help, "Veltrop Home Page"
    std::string makerHomePage;   // Help, "Norvane Home Page"; default report URL
    std::string makerWebAddress; // named in the outdated-data message
    // Seconds the data update waits while the update server sends less than a trickle
    // (nothing included) before it gives up.
    std::string updateTimeOut;
    // IndexNow engine name -> its endpoint ("https://api.indexnow.org/indexnow"); an
    // IndexNow engine without one here uses its definition file's ACTION.
    std::map<std::string, std::string> indexNow;

    static Endpoints defaults();
    // updateTimeOut in milliseconds: 60 seconds when it is not a whole number above 0.
    long updateTimeoutMs() const;
    // The submission endpoint of a built-in engine; empty when the name is not one.
    std::string submitEndpoint(const std::string& engine) const;
};

// The IndexNow engines that ship with the program, with their endpoints; the first is the
// global endpoint.
const std::array<std::pair<std::string_view, std::string_view>, 6>& indexNowEngineEndpoints();

// How e-mail reports reach the server: plain SMTP, STARTTLS on a plain connection, or
// TLS from the start.
inline constexpr std::string_view kSmtpSecurityNone = "none";
inline constexpr std::string_view kSmtpSecurityStartTls = "starttls";
inline constexpr std::string_view kSmtpSecurityTls = "tls";

inline constexpr int kMaxRequestsAtOnce = 50;

// A file of certificates a connection trusts beyond the system's (PEM), with the name of
// the setting that names it, for the message when the file cannot be read.
struct CertificateFile {
    std::string path;
    std::string setting;
    bool operator==(const CertificateFile&) const = default;
};

// The prefix of the stored names of the live ranking sources' values.
inline constexpr std::string_view kRankSourcePrefix = "RankSource.";

struct CaseInsensitiveLess {
    bool operator()(const std::string& a, const std::string& b) const;
};

struct Settings {
    std::string orvikName = "Veltrop";
    std::string orvikUrl; // defaults to the maker's home page
    bool proxy = false;
    std::string proxyServer;
    std::string proxyPort = "80";
    std::string httpTimeOut = "60";
    // Certificates every secure connection of the program trusts beyond the system's (a PEM
    // file; empty: none): downloads, submissions, the sign-up and mail alike.
    std::string caFile;
    bool autoMail = false;
    bool autoHtml = false;
    bool autoText = false;
    bool pbForward = false;
    bool firstTime = true;
    std::string smtpServer;
    std::string emailAddr;
    std::string emailFrom = "Veltrop by Norvane";
    std::string emailSubject = "Veltrop Report";
    bool wavSubmission = false;
    bool wavSiteRun = false;
    bool wavComplete = false;
    bool wavFailure = false;
    std::string submissionWav;
    std::string siteRunWav;
    std::string completeWav;
    std::string failureWav;
    // Mail through a submission server. The password is never a setting: it comes from
    // the desktop keyring, VELTROP_SMTP_PASSWORD or the password command.
    std::string smtpPort = "25"; // used when the SMTP server names no port
    std::string smtpSecurity = std::string(kSmtpSecurityNone);
    std::string smtpUser; // empty: no login
    std::string smtpPasswordCommand;
    std::string smtpCaFile; // certificates trusted beyond the system's (a PEM file)
    // IndexNow: hours within which a URL posted to an endpoint is not posted again.
    std::string indexNowResendHours = "24";
    // "requests at once": how many submission requests a run keeps in flight, 1 to 50.
    // 1 sends one request at a time.
    std::string requestsAtOnce = "1";
    // The live ranking sources: milliseconds between two requests for result pages.
    std::string rankSourcePauseMs = "1000";
    // The Rank Tracker window's size when it was closed last, "WIDTHxHEIGHT".
    std::string rankTrackerSize = "880x640";
    // Values of the live ranking sources, stored as "RankSource.<source>.<field>" and kept
    // here under "<source>.<field>" (letter case does not matter): "SearXNG.Instance", the
    // address of the user's instance; "<source>.Key", an API key when the keyring holds none.
    std::map<std::string, std::string, CaseInsensitiveLess> rankSources;

    Endpoints endpoints = Endpoints::defaults();

    Settings();
    // The proxy port as a number: 80 when the text is not a whole number from 0 to 65535.
    std::uint16_t proxyPortNumber() const;
    // Requests at once as a number: 1 when the text is not a whole number, else held to
    // 1 to 50.
    int requestsAtOnceNumber() const;
    // The request time-out in milliseconds, as a run reads it: the text with "000" after
    // it as a number (0 or less: none). Throws ConvertError when that is not a number.
    std::int32_t requestTimeOutMs() const;
    // The certificate files a web connection trusts beyond the system's: CAFile's, when set.
    std::vector<CertificateFile> webCertificateFiles() const;
    // Those a connection to the mail server trusts: CAFile's and SMTPCAFile's, those set.
    std::vector<CertificateFile> mailCertificateFiles() const;
    // The pause between two result pages of a live ranking source in milliseconds: 1000
    // when the text is not a whole number from 0 on.
    int rankSourcePauseNumber() const;
    // A live ranking source's value ("Instance", "Key"); empty when not set.
    std::string rankSourceValue(std::string_view source, std::string_view field) const;

    // Reads or writes one value by its stored name (case-insensitive), in its stored
    // text form: switches as "1"/"0". Returns false for an unknown name.
    bool get(std::string_view name, std::string& value) const;
    bool set(std::string_view name, std::string_view value);
    // The stored names of the endpoint values (get and set take them), in the order the
    // settings file lists them.
    std::vector<std::string> endpointNames() const;
    // Why value cannot be given to the setting of that name, naming the forms it takes;
    // nothing when it can (or the name is unknown). A switch takes 1 or 0, the first-use
    // flag a whole number; every text setting takes any text.
    static std::optional<std::string> refusal(std::string_view name, std::string_view value);
};

// Reads a switch as stored: a whole number (hexadecimal after "0x"); 1 turns it on,
// 0 off, any other number leaves it as the control was created (off), and a text that
// is not a number gives the default.
bool readSwitch(std::string_view stored, bool defaultValue);
// Reads the first-use flag: any number other than 0 is true; not a number: the default.
bool readFlag(std::string_view stored, bool defaultValue);

// The settings file is shared: the window, scheduled veltrop-cli runs and other windows
// (on other application folders) of the same user read and write it. Every write takes the
// folder's lock (StoreLock), reads the file again and changes only the values this program
// changed since it read them, so a value another program set meanwhile is kept.
class SettingsStore {
public:
    explicit SettingsStore(std::string path);
    // $XDG_CONFIG_HOME/Norvane/Veltrop.ini, or ~/.config/Norvane/Veltrop.ini.
    static std::string defaultPath();

    const std::string& path() const { return path_; }
    // Every value with its default when missing (a missing or empty file is a first start).
    // Throws IoError if the file exists but cannot be read. A file that cannot be read as
    // settings (readableAsSettings) is set aside first: renamed beside itself to
    // "<name>.unreadable-YYYYMMDD-HHMMSS" and the defaults written in its place; *notice
    // (when given) then receives the message that tells the user so, and stays as it was
    // otherwise. Only the program that sets the file aside gets the message.
    Settings load(std::string* notice = nullptr) const;
    // Shutdown: writes the values of settings that differ from loaded (the settings as this
    // program read or last wrote them), FirstTime as "0", and the values of the settings
    // table the file lacks; every other value keeps what the file holds now. Endpoint values
    // and the values added later are written only when they differ from their defaults or
    // are already in the file.
    void save(const Settings& settings, const Settings& loaded) const;
    // The same with FirstTime as it stands (for the command line).
    void write(const Settings& settings, const Settings& loaded) const;
    // Writes every value as this program's, as save and write do when nothing was read.
    void save(const Settings& settings) const;
    void write(const Settings& settings) const;

private:
    std::string path_;
};

// Whether the bytes of a settings file can be settings: an empty file or one of blank lines
// (a first start), or text without a NUL byte that has the "init" section. Bytes written
// over the file, or another kind of file in its place, are not.
bool readableAsSettings(std::string_view bytes);

} // namespace veltrop
