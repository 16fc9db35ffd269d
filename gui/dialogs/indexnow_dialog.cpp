/*
 * Edits the IndexNow key, key location, sitemap and all-URLs flag of a copy of the site record,
 * plus a resend choice that the caller reads back. Save Key File and Check Key first validate the
 * key and then the location, showing the problem and stopping on either. The key check runs on a
 * worker thread through runInBackground, and both buttons put their verdict in a scrolling label.
 * OK accepts an empty key, checks the location, then writes the fields into site_ and accepts.
 */
#include "gui/dialogs/indexnow_dialog.h"

#include "core/app/indexnow_web.h"
#include "core/base/platform.h"
#include "core/indexnow/indexnow.h"
#include "core/indexnow/key_file.h"
#include "gui/plumbing/background.h"
#include "gui/widgets/help_context.h"
#include "gui/widgets/push_button.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace veltrop::gui {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// What a failed key check tells to do, in this window's words.
constexpr std::string_view kSaveKeyFileStep = "\"Save Key File...\"";

} // namespace

IndexNowDialog::IndexNowDialog(const SiteRecord& site, bool resendRecent, const Settings& settings,
                               Platform& platform, QWidget* parent)
    : QDialog(parent), site_(site), settings_(settings), platform_(platform) {
    setHelpContext(this, helpTopic::kIndexNowWindow);
    setObjectName(QStringLiteral("TIndexNow"));
    setWindowTitle(tr("IndexNow"));

    // An empty site URL shows a notice in place of the address.
    auto* siteLabel = new QLabel(site_.fullUrl.empty() ? tr("The current site has no URL yet.")
                                                       : tr("Site: %1").arg(qs(site_.fullUrl)),
                                 this);
    siteLabel->setObjectName(QStringLiteral("indexNowSiteLabel"));

    auto* keyGroup = new QGroupBox(tr("Key"), this);
    keyGroup->setObjectName(QStringLiteral("indexNowKeyGroup"));
    // The field starts with the stored key, and typing stops at 128 characters, the upper end of
    // the range the tooltip names; other key checks happen only when a button or OK uses the key.
    keyField_ = new QLineEdit(qs(site_.indexNowKey), keyGroup);
    keyField_->setObjectName(QStringLiteral("indexNowKeyField"));
    keyField_->setToolTip(tr("8 to 128 of a-z, A-Z, 0-9 and -"));
    keyField_->setMaxLength(128);
    auto* generate = namedButton(keyGroup, tr("Generate"), "generateKeyButton");
    generate->setToolTip(tr("Make a new random key."));
    connect(generate, &QPushButton::clicked, this, &IndexNowDialog::generateKey);
    auto* keyRow = new QHBoxLayout;
    keyRow->addWidget(keyField_, 1);
    keyRow->addWidget(generate);

    locationField_ = new QLineEdit(qs(site_.indexNowKeyLocation), keyGroup);
    locationField_->setObjectName(QStringLiteral("indexNowKeyLocationField"));
    locationField_->setToolTip(
        tr("The key file's full URL on the site's host when it is not <site>/<key>.txt; it "
           "covers only the URLs in its folder and below. Empty: at the site's root."));

    auto* saveFile = namedButton(keyGroup, tr("Save Key File..."), "writeKeyFileButton");
    saveFile->setToolTip(tr("Write the key file to upload to the site."));
    connect(saveFile, &QPushButton::clicked, this, &IndexNowDialog::saveKeyFile);
    auto* check = namedButton(keyGroup, tr("Check Key"), "checkKeyButton");
    check->setToolTip(tr("Fetch the key file from the site and compare it with the key."));
    connect(check, &QPushButton::clicked, this, &IndexNowDialog::checkKey);
    auto* actions = new QHBoxLayout;
    actions->addWidget(saveFile);
    actions->addWidget(check);
    actions->addStretch();

    // The verdict of Save Key File and Check Key: wrapped, in a box of a few lines that
    // scrolls when a verdict is longer, so neither it nor the rows above are cut.
    checkLabel_ = new QLabel;
    checkLabel_->setObjectName(QStringLiteral("keyCheckLabel"));
    checkLabel_->setWordWrap(true);
    checkLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    checkLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* verdictBox = new QScrollArea(keyGroup);
    verdictBox->setObjectName(QStringLiteral("keyCheckBox"));
    verdictBox->setWidget(checkLabel_);
    // Resizable, so the label takes the viewport's width and wraps instead of growing sideways.
    verdictBox->setWidgetResizable(true);
    verdictBox->setFrameShape(QFrame::NoFrame);
    verdictBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Leaves room for four lines of the label's font; longer verdicts scroll.
    verdictBox->setMinimumHeight(checkLabel_->fontMetrics().lineSpacing() * 4 + 4);
    // Neither the viewport nor the label paints a background, so the box looks like part of the
    // group.
    verdictBox->viewport()->setAutoFillBackground(false);
    checkLabel_->setAutoFillBackground(false);

    // The labels of both groups take the width of the widest, so the fields line up.
    auto* keyLabel = new QLabel(tr("Key:"), keyGroup);
    auto* locationLabel = new QLabel(tr("Key Location:"), keyGroup);
    auto* sitemapLabel = new QLabel(tr("Sitemap:"), this);
    // For example, if "Key Location:" has the widest hint, the other two labels take its width, so
    // the key, location and sitemap fields start at the same x although they sit in two forms.
    const int labelWidth =
        std::max({keyLabel->sizeHint().width(), locationLabel->sizeHint().width(),
                  sitemapLabel->sizeHint().width()});
    for (QLabel* label : {keyLabel, locationLabel, sitemapLabel})
        label->setMinimumWidth(labelWidth);

    auto* keyForm = new QFormLayout;
    keyForm->addRow(keyLabel, keyRow);
    keyForm->addRow(locationLabel, locationField_);
    auto* keyLayout = new QVBoxLayout(keyGroup);
    keyLayout->addLayout(keyForm);
    keyLayout->addLayout(actions);
    keyLayout->addWidget(verdictBox, 1);

    auto* sentGroup = new QGroupBox(tr("URLs to post"), this);
    sentGroup->setObjectName(QStringLiteral("indexNowUrlsGroup"));
    sitemapField_ = new QLineEdit(qs(site_.indexNowSitemap), sentGroup);
    sitemapField_->setObjectName(QStringLiteral("indexNowSitemapField"));
    sitemapField_->setPlaceholderText(tr("Empty: the site's address only"));
    sitemapField_->setToolTip(
        tr("A sitemap's URL (http:// or https://) or file; a sitemap index and .xml.gz too. "
           "The IndexNow engines post its URLs of the site's host that changed since their "
           "last post."));
    auto* browse = namedButton(sentGroup, tr("Browse..."), "browseSitemapButton");
    browse->setToolTip(tr("Choose a sitemap file."));
    connect(browse, &QPushButton::clicked, this, &IndexNowDialog::browseSitemap);
    auto* sitemapRow = new QHBoxLayout;
    sitemapRow->addWidget(sitemapField_, 1);
    sitemapRow->addWidget(browse);

    allUrlsBox_ = new QCheckBox(tr("Submit all URLs of the sitemap"), sentGroup);
    allUrlsBox_->setObjectName(QStringLiteral("indexNowAllUrlsBox"));
    allUrlsBox_->setToolTip(tr("Also the URLs whose lastmod is not newer than their last post."));
    allUrlsBox_->setChecked(site_.indexNowAllUrls);
    // The all-URLs box only matters with a sitemap, so it is disabled while the trimmed field is
    // empty; it is run once now for the initial text.
    const auto enableAllUrls = [this] {
        allUrlsBox_->setEnabled(!sitemapField_->text().trimmed().isEmpty());
    };
    connect(sitemapField_, &QLineEdit::textChanged, this, enableAllUrls);
    enableAllUrls();
    resendBox_ = new QCheckBox(tr("Send again URLs posted recently"), sentGroup);
    resendBox_->setObjectName(QStringLiteral("indexNowResendBox"));
    resendBox_->setToolTip(tr("Also the URLs posted within the resend period (24 hours unless "
                              "set otherwise). Kept until the program closes."));
    resendBox_->setChecked(resendRecent);

    auto* sentForm = new QFormLayout(sentGroup);
    sentForm->addRow(sitemapLabel, sitemapRow);
    // The empty labels put the check boxes in the field column, under the sitemap field.
    sentForm->addRow(QString(), allUrlsBox_);
    sentForm->addRow(QString(), resendBox_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("okButton"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancelButton"));
    auto* schedule = buttons->addButton(tr("&Schedule..."), QDialogButtonBox::ActionRole);
    schedule->setObjectName(QStringLiteral("scheduleButton"));
    // Kept off auto-default so that Enter does not go to it when it has focus.
    schedule->setAutoDefault(false);
    connect(schedule, &QPushButton::clicked, this, &IndexNowDialog::scheduleRequested);
    // OK goes through acceptIfValid rather than accept, so invalid input keeps the dialog open.
    connect(buttons, &QDialogButtonBox::accepted, this, &IndexNowDialog::acceptIfValid);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(siteLabel);
    layout->addWidget(keyGroup);
    layout->addWidget(sentGroup);
    layout->addWidget(buttons);
    setMinimumWidth(520);
}

// This reads the sitemap fields as they are now, not site_. For example, with site URL S and
// sitemap field " map.xml " with the box checked, it gives submit --site S --engine IndexNow
// --sitemap map.xml --all-urls. With a blank sitemap, --all-urls is never added, even when the box
// is checked.
std::vector<std::string> IndexNowDialog::scheduledCommand() const {
    std::vector<std::string> command = {"submit", "--site", site_.fullUrl, "--engine", "IndexNow"};
    const std::string sitemap = sitemapField_->text().trimmed().toStdString();
    if (!sitemap.empty()) {
        command.insert(command.end(), {"--sitemap", sitemap});
        if (allUrlsBox_->isChecked())
            command.emplace_back("--all-urls");
    }
    return command;
}

bool IndexNowDialog::resendRecent() const {
    return resendBox_->isChecked();
}

QString IndexNowDialog::checkResult() const {
    return checkLabel_->text();
}

void IndexNowDialog::generateKey() {
    keyField_->setText(qs(generateIndexNowKey()));
}

std::optional<std::string> IndexNowDialog::validKey() {
    // The key is taken untrimmed, so surrounding blanks reach indexNowKeyProblem as they are.
    const std::string key = keyField_->text().toStdString();
    // An empty key gets its own message before the general key check.
    if (key.empty()) {
        platform_.showMessage("Type or generate an IndexNow key first.");
        return std::nullopt;
    }
    if (const auto problem = indexNowKeyProblem(key)) {
        platform_.showMessage(*problem);
        return std::nullopt;
    }
    return key;
}

std::optional<std::string> IndexNowDialog::validLocation() {
    // An empty location is passed to keyLocationProblem like any other value.
    const std::string location = locationField_->text().trimmed().toStdString();
    if (const auto problem = keyLocationProblem(site_.fullUrl, location)) {
        platform_.showMessage(*problem + " Correct the \"Key Location\" field or leave it "
                                         "empty for the key file at the site's root.");
        return std::nullopt;
    }
    return location;
}

void IndexNowDialog::saveKeyFile() {
    const auto key = validKey();
    if (!key)
        return;
    const auto location = validLocation();
    if (!location)
        return;
    // The suggested name is the key followed by .txt; a cancelled choice ends the step without a
    // message.
    const auto path = platform_.chooseSaveFile(
        {"Text files|*.txt", "txt", "Save IndexNow Key File", *key + ".txt"});
    if (!path)
        return;
    // A failed write is shown, and the verdict label is left unchanged.
    try {
        writeIndexNowKeyFile(*path, *key);
    } catch (const std::exception& e) {
        platform_.showMessage(e.what());
        return;
    }
    // When keyFileUrl gives no URL, the verdict leaves out where to upload the file.
    const auto url = keyFileUrl(site_.fullUrl, *key, *location);
    checkLabel_->setText(
        url ? tr("Key file written. Upload it so that it is served at %1").arg(qs(*url))
            : tr("Key file written."));
}

void IndexNowDialog::checkKey() {
    const auto key = validKey();
    if (!key)
        return;
    const auto validated = validLocation();
    if (!validated)
        return;
    const std::string& location = *validated;
    // The values are copied before the background call, so the worker reads only this method's
    // locals and a constant, not the dialog's members.
    const std::string siteUrl = site_.fullUrl;
    const HttpRequest base = webRequestBase(settings_);
    KeyCheck check;
    // runInBackground returns the lambda's result; any exception it raises becomes the verdict
    // text instead of a message box.
    try {
        check = runInBackground(
            [&] { return checkIndexNowKey(siteUrl, *key, location, base, kSaveKeyFileStep); });
    } catch (const std::exception& e) {
        checkLabel_->setText(qs(e.what()));
        return;
    }
    checkLabel_->setText(qs(check.message));
}

void IndexNowDialog::browseSitemap() {
    const auto path = platform_.chooseOpenFile(
        {"Sitemaps|*.xml;*.xml.gz;*.gz|All files|*", "xml", "Choose Sitemap"});
    // A cancelled choice leaves the field unchanged.
    if (path)
        sitemapField_->setText(qs(*path));
}

void IndexNowDialog::acceptIfValid() {
    const std::string key = keyField_->text().toStdString();
    // Unlike in the key buttons, an empty key is allowed here: it clears the stored key.
    if (!key.empty()) {
        if (const auto problem = indexNowKeyProblem(key)) {
            platform_.showMessage(*problem);
            return;
        }
    }
    // The location is checked even when the key is empty.
    const auto location = validLocation();
    if (!location)
        return;
    site_.indexNowKey = key;
    site_.indexNowKeyLocation = *location;
    // Blanks around a pasted address or path are not part of it.
    site_.indexNowSitemap = sitemapField_->text().trimmed().toStdString();
    // For example, with the box checked but a blank sitemap, false is stored, so the flag is never
    // kept without a sitemap.
    site_.indexNowAllUrls = !site_.indexNowSitemap.empty() && allUrlsBox_->isChecked();
    accept();
}

} // namespace veltrop::gui
