/*
 * Registers the Options page's shots and three of its dialogs. The filled-page shot writes sample
 * values straight into the window's live settings and custom message, then has the page reload its
 * fields before switching to it. The dialog shots build their dialogs from copies of the settings
 * or the site, so the shared window is left unchanged, and give each dialog a SilentPlatform.
 */
#include "gui/app/main_window.h"
#include "gui/dialogs/error_log_viewer.h"
#include "gui/dialogs/indexnow_dialog.h"
#include "gui/dialogs/mail_server_dialog.h"
#include "gui/shots/shots.h"

namespace veltrop::gui {

namespace {

// Answers every request without output: no message, no file chosen, no sound, and openUrl reports
// success.
class SilentPlatform : public Platform {
public:
    void showMessage(const std::string&, const std::string&) override {}
    std::optional<std::string> chooseSaveFile(const SaveFileChoice&) override {
        return std::nullopt;
    }
    void playSound(const std::string&) override {}
    bool openUrl(const std::string&) override { return true; }
};

} // namespace

void addOptionsShots(ShotList& shots) {
    shots.add("options-filled", [](MainWindow& window) -> std::unique_ptr<QWidget> {
        // A reference to the live settings, so every later shot sees these values too.
        Settings& settings = window.state().settings;
        settings.proxy = true;
        settings.proxyServer = "proxy.example.net";
        settings.proxyPort = "3128";
        settings.smtpServer = "mail.example.net";
        settings.emailAddr = "ann@example.com";
        settings.wavSubmission = true;
        settings.submissionWav = "/usr/share/sounds/veltrop/ding.wav";
        settings.autoHtml = true;
        settings.autoText = true;
        window.state().customMessage = {"Hello,", "here is this week's submission report."};
        // Reloads the page's fields from the changed state before the page is shown.
        window.page(Page::Options)->showState();
        window.switchTo(Page::Options);
        return nullptr;
    });
    shots.add("dialog-TMailServer", [](MainWindow& window) -> std::unique_ptr<QWidget> {
        // Static, so the platform outlives this lambda while the returned dialog is still in use.
        static SilentPlatform platform;
        // A copy: nothing the dialog is given reaches the window's settings.
        Settings settings = window.state().settings;
        settings.smtpServer = "mail.example.net";
        settings.smtpPort = "587";
        settings.smtpSecurity = "starttls";
        settings.smtpUser = "ann@example.com";
        settings.smtpCaFile = "/etc/ssl/certs/office-ca.pem";
        return std::make_unique<MailServerDialog>(settings, platform);
    });
    shots.add("dialog-TIndexNow", [](MainWindow& window) -> std::unique_ptr<QWidget> {
        static SilentPlatform platform;
        SiteRecord site = window.state().site;
        site.scheme = "https://";
        site.pageAddress = "www.example.com/";
        // Run after the scheme and address are set so the full URL is built from them.
        site.recomputeFullUrl();
        site.indexNowKey = "3f9c2a7be41d4c0a9b6e5f1d2c3b4a59";
        site.indexNowSitemap = "https://www.example.com/sitemap.xml";
        site.indexNowAllUrls = true;
        auto dialog =
            std::make_unique<IndexNowDialog>(site, false, window.state().settings, platform);
        return dialog;
    });
    // The viewer gets in-memory lines: a heading, then three entries, each a separator, a failure
    // line and an HTTP status line.
    shots.add("window-Tlogview", [](MainWindow&) -> std::unique_ptr<QWidget> {
        static SilentPlatform platform;
        std::vector<std::string> lines{"Veltrop Error Log..."};
        for (int i = 1; i <= 3; ++i) {
            lines.push_back(errorLogSeparator());
            lines.push_back("Failed: Engine " + std::to_string(i));
            lines.push_back("HTTP/1.0 500 Internal Server Error");
        }
        return std::make_unique<ErrorLogViewer>(lines, ErrorLog("/nonexistent/error.log"),
                                                platform);
    });
}

} // namespace veltrop::gui
