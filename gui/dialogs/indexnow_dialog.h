// "IndexNow": the current site's IndexNow key and key location, and what its runs post.
// The key can be typed or generated; "Save Key File..." writes the file to upload to the
// site through the save choice; "Check Key" fetches the key file from the site and says
// whether it holds the key. The sitemap (a URL, or a file chosen with "Browse...") gives
// the URLs the IndexNow engines post instead of the site's address, every one of them with
// "Submit all URLs of the sitemap"; "Send again URLs posted recently" lifts the resend
// period. OK puts the key, key location, sitemap and all-URLs choice into the site record
// (an invalid key, or a key location that is not a full URL on the site's host, is refused
// with its reason); the resend choice is the caller's to keep.
#pragma once

#include "core/base/settings.h"
#include "core/site/site_record.h"

#include <QDialog>

#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace veltrop {
class Platform;
}

namespace veltrop::gui {

class IndexNowDialog : public QDialog {
    Q_OBJECT
public:
    IndexNowDialog(const SiteRecord& site, bool resendRecent, const Settings& settings,
                   Platform& platform, QWidget* parent = nullptr);

    // The site record with the dialog's key, key location, sitemap and all-URLs choice
    // (after OK).
    const SiteRecord& site() const { return site_; }
    // "Send again URLs posted recently" as left (after OK).
    bool resendRecent() const;
    // What the last Check Key found.
    QString checkResult() const;
    // The veltrop-cli command a scheduled job runs to post the site's URLs as the dialog
    // stands: submit --site URL --engine IndexNow [--sitemap S [--all-urls]].
    std::vector<std::string> scheduledCommand() const;

signals:
    // "Schedule...": the folder's jobs, proposing scheduledCommand().
    void scheduleRequested();

private slots:
    void generateKey();
    void saveKeyFile();
    void checkKey();
    void browseSitemap();
    void acceptIfValid();

private:
    // The key as typed, or nothing (with the reason shown) when it is not valid.
    std::optional<std::string> validKey();
    // The key location as typed (blanks around it left out; empty: none), or nothing (with
    // the reason shown) when it cannot serve the site.
    std::optional<std::string> validLocation();

    SiteRecord site_;
    Settings settings_;
    Platform& platform_;
    QLineEdit* keyField_ = nullptr;
    QLineEdit* locationField_ = nullptr;
    QLabel* checkLabel_ = nullptr;
    QLineEdit* sitemapField_ = nullptr;
    QCheckBox* allUrlsBox_ = nullptr;
    QCheckBox* resendBox_ = nullptr;
};

} // namespace veltrop::gui
