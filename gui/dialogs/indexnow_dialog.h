// "IndexNow Key": the current site's IndexNow key and key location. The key can be typed
// or generated; "Save Key File..." writes the file to upload to the site through the save
// choice; "Check Key" fetches the key file from the site and says whether it holds the key.
// OK puts the key into the site record (an invalid key is refused with its reason).
#pragma once

#include "core/base/settings.h"
#include "core/site/site_record.h"

#include <QDialog>

class QLabel;
class QLineEdit;

namespace veltrop {
class Platform;
}

namespace veltrop::gui {

class IndexNowDialog : public QDialog {
    Q_OBJECT
public:
    IndexNowDialog(const SiteRecord& site, const Settings& settings, Platform& platform,
                   QWidget* parent = nullptr);

    // The site record with the dialog's key and key location (after OK).
    const SiteRecord& site() const { return site_; }
    // What the last Check Key found.
    QString checkResult() const;

private slots:
    void generateKey();
    void saveKeyFile();
    void checkKey();
    void acceptIfValid();

private:
    // The key as typed, or nothing (with the reason shown) when it is not valid.
    std::optional<std::string> validKey();

    SiteRecord site_;
    Settings settings_;
    Platform& platform_;
    QLineEdit* keyField_ = nullptr;
    QLineEdit* locationField_ = nullptr;
    QLabel* checkLabel_ = nullptr;
};

} // namespace veltrop::gui
