#include "gui/app/main_window.h"
#include "gui/dialogs/error_log_viewer.h"
#include "gui/shots/shots.h"

namespace veltrop::gui {

namespace {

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
        window.page(Page::Options)->showState();
        window.switchTo(Page::Options);
        return nullptr;
    });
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
