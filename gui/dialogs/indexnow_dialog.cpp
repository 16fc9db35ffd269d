#include "gui/dialogs/indexnow_dialog.h"

#include "core/app/indexnow_web.h"
#include "core/base/platform.h"
#include "core/indexnow/indexnow.h"
#include "core/indexnow/key_file.h"
#include "gui/app/background.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace veltrop::gui {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

QPushButton* addButton(QWidget* parent, const QString& text, const char* name) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    return button;
}

} // namespace

IndexNowDialog::IndexNowDialog(const SiteRecord& site, const Settings& settings, Platform& platform,
                               QWidget* parent)
    : QDialog(parent), site_(site), settings_(settings), platform_(platform) {
    setObjectName(QStringLiteral("TIndexNow"));
    setWindowTitle(tr("IndexNow Key"));

    auto* siteLabel = new QLabel(site_.fullUrl.empty() ? tr("The current site has no URL yet.")
                                                       : tr("Site: %1").arg(qs(site_.fullUrl)),
                                 this);
    siteLabel->setObjectName(QStringLiteral("indexNowSiteLabel"));

    keyField_ = new QLineEdit(qs(site_.indexNowKey), this);
    keyField_->setObjectName(QStringLiteral("indexNowKeyField"));
    keyField_->setToolTip(tr("8 to 128 of a-z, A-Z, 0-9 and -"));
    keyField_->setMaxLength(128);
    auto* generate = addButton(this, tr("Generate"), "generateKeyButton");
    generate->setToolTip(tr("Make a new random key."));
    connect(generate, &QPushButton::clicked, this, &IndexNowDialog::generateKey);
    auto* keyRow = new QHBoxLayout;
    keyRow->addWidget(keyField_, 1);
    keyRow->addWidget(generate);

    locationField_ = new QLineEdit(qs(site_.indexNowKeyLocation), this);
    locationField_->setObjectName(QStringLiteral("indexNowKeyLocationField"));
    locationField_->setToolTip(
        tr("The key file's URL when it is not <site>/<key>.txt; empty: at the site's root."));

    auto* saveFile = addButton(this, tr("Save Key File..."), "writeKeyFileButton");
    saveFile->setToolTip(tr("Write the key file to upload to the site."));
    connect(saveFile, &QPushButton::clicked, this, &IndexNowDialog::saveKeyFile);
    auto* check = addButton(this, tr("Check Key"), "checkKeyButton");
    check->setToolTip(tr("Fetch the key file from the site and compare it with the key."));
    connect(check, &QPushButton::clicked, this, &IndexNowDialog::checkKey);
    auto* actions = new QHBoxLayout;
    actions->addWidget(saveFile);
    actions->addWidget(check);
    actions->addStretch();

    checkLabel_ = new QLabel(this);
    checkLabel_->setObjectName(QStringLiteral("keyCheckLabel"));
    checkLabel_->setWordWrap(true);
    checkLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* form = new QFormLayout;
    form->addRow(tr("Key:"), keyRow);
    form->addRow(tr("Key Location:"), locationField_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("okButton"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancelButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &IndexNowDialog::acceptIfValid);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(siteLabel);
    layout->addLayout(form);
    layout->addLayout(actions);
    layout->addWidget(checkLabel_);
    layout->addWidget(buttons);
    setMinimumWidth(480);
}

QString IndexNowDialog::checkResult() const {
    return checkLabel_->text();
}

void IndexNowDialog::generateKey() {
    keyField_->setText(qs(generateIndexNowKey()));
}

std::optional<std::string> IndexNowDialog::validKey() {
    const std::string key = keyField_->text().toStdString();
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

void IndexNowDialog::saveKeyFile() {
    const auto key = validKey();
    if (!key)
        return;
    const auto path = platform_.chooseSaveFile(
        {"Text files|*.txt", "txt", "Save IndexNow Key File", *key + ".txt"});
    if (!path)
        return;
    try {
        writeIndexNowKeyFile(*path, *key);
    } catch (const std::exception& e) {
        platform_.showMessage(e.what());
        return;
    }
    const auto url = keyFileUrl(site_.fullUrl, *key, locationField_->text().toStdString());
    checkLabel_->setText(
        url ? tr("Key file written. Upload it so that it is served at %1").arg(qs(*url))
            : tr("Key file written."));
}

void IndexNowDialog::checkKey() {
    const auto key = validKey();
    if (!key)
        return;
    const std::string location = locationField_->text().toStdString();
    const std::string siteUrl = site_.fullUrl;
    const HttpRequest base = webRequestBase(settings_);
    KeyCheck check;
    try {
        check = runInBackground([&] { return checkIndexNowKey(siteUrl, *key, location, base); });
    } catch (const std::exception& e) {
        checkLabel_->setText(qs(e.what()));
        return;
    }
    checkLabel_->setText(qs(check.message));
}

void IndexNowDialog::acceptIfValid() {
    const std::string key = keyField_->text().toStdString();
    if (!key.empty()) {
        if (const auto problem = indexNowKeyProblem(key)) {
            platform_.showMessage(*problem);
            return;
        }
    }
    site_.indexNowKey = key;
    site_.indexNowKeyLocation = locationField_->text().toStdString();
    accept();
}

} // namespace veltrop::gui
