/*
 * Places the site record's controls at fixed pixel positions and keeps them in step with
 * state().site both ways. Each editing control writes its member of the record as the user edits
 * it, and showState copies the record back into the controls without firing those writes. The
 * plain line fields go through addField, which stores each edit with the SiteRecord member it
 * owns, so that showState can loop over them. The bottom buttons clear the record, or open
 * NamedItemDialog to save or load a named profile with the disk work done through runInBackground.
 */
#include "gui/pages/site_data_page.h"

#include "core/base/platform.h"
#include "core/site/profile_store.h"
#include "core/site/saved_lists.h"
#include "core/site/site_indexnow.h"
#include "gui/dialogs/named_item_dialog.h"
#include "gui/plumbing/background.h"
#include "gui/plumbing/modal_runner.h"
#include "gui/widgets/choice_combo_box.h"
#include "gui/widgets/help_context.h"
#include "gui/widgets/limited_memo.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace veltrop::gui {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

QStringList toQStringList(const std::vector<std::string>& items) {
    QStringList list;
    list.reserve(static_cast<qsizetype>(items.size()));
    for (const std::string& item : items)
        list << qs(item);
    return list;
}

// Sets a field's text only when it differs, so the cursor of a field being edited stays.
void showText(QLineEdit* field, const std::string& text) {
    const QString value = qs(text);
    if (field->text() != value) {
        field->setText(value);
        field->setCursorPosition(0); // show the start of a text longer than the field
    }
}

// Layout: a label column on the left, the fields to its right; rows 24 pixels apart.
constexpr int kLabelX = 6;
// Full-width fields start at x 82 and end at x 590, so kFieldWidth is 590 - 82 = 508 pixels.
constexpr int kFieldX = 82;
constexpr int kFieldRight = 590;
constexpr int kRowHeight = 22;
constexpr int kFieldWidth = kFieldRight - kFieldX;

} // namespace

// Every control gets absolute geometry and a help context number. Several fields share a number,
// such as 1009 for address, city, state and postal code.
SiteDataPage::SiteDataPage(PageContext& context, QWidget* parent) : TabPage(context, parent) {
    setHelpContext(this, helpTopic::kSiteDataPage);
    setObjectName(QStringLiteral("siteDataPage"));
    // The category box shows its placeholder until start-up restores the record.
    state().site.category = std::string(kCategoryPlaceholder);

    addLabel(tr("Web Page:"), {kLabelX, 8, 74, kRowHeight});
    schemeBox_ = new ChoiceComboBox(this);
    schemeBox_->setObjectName(QStringLiteral("url1"));
    schemeBox_->setChoices({QStringLiteral("http://"), QStringLiteral("https://")});
    schemeBox_->setGeometry(kFieldX, 8, 84, kRowHeight);
    schemeBox_->setToolTip(tr("Choose http:// if the page you are submitting is a normal web "
                              "page.  https:// should be selected for submitting secure "
                              "websites."));
    setHelpContext(schemeBox_, 1001);
    // editTextChanged also fires when the text is set from code, which is why showState blocks
    // this box's signals while it fills it.
    connect(schemeBox_, &QComboBox::editTextChanged, this,
            [this](const QString& text) { state().site.scheme = text.toStdString(); });

    // The page address sits right of the 84-pixel scheme box and a 4-pixel gap: x = 82 + 88 = 170,
    // width 508 - 88 = 420.
    pageAddressField_ =
        addField(QStringLiteral("url2"),
                 tr("Enter the web page you wish to submit.  Do not use "
                    "http://"),
                 1001, &SiteRecord::pageAddress, {kFieldX + 88, 8, kFieldWidth - 88, kRowHeight});
    // Leaving the page address recomputes the full URL.
    pageAddressField_->installEventFilter(this);

    addLabel(tr("Site Title:"), {kLabelX, 34, 74, kRowHeight});
    titleField_ = addField(QStringLiteral("title"),
                           tr("Enter the Title of your Web Page.  Be short and descriptive."), 1002,
                           &SiteRecord::title, {kFieldX, 34, kFieldWidth, kRowHeight});

    addLabel(tr("Description:"), {kLabelX, 60, 74, kRowHeight});
    descriptionMemo_ = new LimitedMemo(kDescriptionLimit, this);
    descriptionMemo_->setObjectName(QStringLiteral("desc"));
    descriptionMemo_->setGeometry(kFieldX, 60, kFieldWidth, 46);
    descriptionMemo_->setToolTip(tr("Enter a brief description of this site."));
    // Tab moves the focus instead of typing a tab character, so keyboard navigation passes from
    // the memo to the category box.
    descriptionMemo_->setTabChangesFocus(true);
    setHelpContext(descriptionMemo_, 1003);
    // textChanged also fires for setPlainText, so showState blocks the memo's signals to keep this
    // from writing the shown text back.
    connect(descriptionMemo_, &QPlainTextEdit::textChanged, this,
            [this] { state().site.description = descriptionMemo_->toPlainText().toStdString(); });

    addLabel(tr("Category:"), {kLabelX, 112, 74, kRowHeight});
    categoryBox_ = new ChoiceComboBox(this);
    categoryBox_->setObjectName(QStringLiteral("category"));
    categoryBox_->setGeometry(kFieldX, 112, kFieldWidth, kRowHeight);
    categoryBox_->setToolTip(tr("Select the most appropriate category for this site."));
    categoryBox_->setMaxVisibleItems(20);
    setHelpContext(categoryBox_, 1004);
    connect(categoryBox_, &QComboBox::editTextChanged, this,
            [this](const QString& text) { state().site.category = text.toStdString(); });

    addLabel(tr("Keywords:"), {kLabelX, 140, 74, kRowHeight});
    constexpr int kKeyGap = 4;
    // Six keyword columns with five 4-pixel gaps: (508 - 20) / 6 = 81 pixels each, rounded down.
    const int keyWidth = (kFieldWidth - 5 * kKeyGap) / 6;
    for (int i = 0; i < 18; ++i) {
        auto* field = new QLineEdit(this);
        field->setObjectName(QStringLiteral("key%1").arg(i + 1));
        field->setToolTip(tr("Enter a Keyword or phrase"));
        setHelpContext(field, 1005);
        // Eighteen fields in three rows of six. For example, i = 7 lands in column 1, row 1: x =
        // 82 + 85 = 167, y = 164.
        field->setGeometry(kFieldX + (i % 6) * (keyWidth + kKeyGap), 140 + (i / 6) * 24, keyWidth,
                           kRowHeight);
        // textEdited fires only on user edits, never on setText, so showText can fill these fields
        // without writing back. i is captured by value to pick the key slot.
        connect(field, &QLineEdit::textEdited, this, [this, i](const QString& text) {
            state().site.keys[static_cast<std::size_t>(i)] = text.toStdString();
        });
        keywordFields_[static_cast<std::size_t>(i)] = field;
    }

    // Contact data in two columns.
    constexpr int kContactY = 218;
    constexpr int kLeftFieldX = 108;
    constexpr int kLeftFieldWidth = 184;
    constexpr int kRightLabelX = 298;
    constexpr int kRightFieldX = 352;
    // The right column runs to the shared right edge: 590 - 352 = 238 pixels.
    constexpr int kRightFieldWidth = kFieldRight - kRightFieldX;
    constexpr int kShortWidth = 96;
    // The second short pair starts after a 96-pixel field and a 6-pixel gap: label at 454, field
    // at 498, and so the postal and fax fields are 590 - 498 = 92 wide.
    constexpr int kSecondLabelX = kRightFieldX + kShortWidth + 6;
    constexpr int kSecondFieldX = kSecondLabelX + 44;
    // Contact rows are 24 pixels apart from y 218; row(3) = 218 + 72 = 290.
    const auto row = [](int n) { return kContactY + n * 24; };

    addLabel(tr("Your Name:"), {kLabelX, row(0), 102, kRowHeight});
    nameField_ =
        addField(QStringLiteral("name"), tr("Enter your name, or the name of the webmaster"), 1006,
                 &SiteRecord::name, {kLeftFieldX, row(0), kLeftFieldWidth, kRowHeight});
    addLabel(tr("E-Mail:"), {kRightLabelX, row(0), 54, kRowHeight});
    emailField_ =
        addField(QStringLiteral("email"), tr("Enter the webmaster's e-mail address"), 1007,
                 &SiteRecord::email, {kRightFieldX, row(0), kRightFieldWidth, kRowHeight});

    addLabel(tr("Company Name:"), {kLabelX, row(1), 102, kRowHeight});
    companyField_ =
        addField(QStringLiteral("company"), tr("Enter the company name"), 1008,
                 &SiteRecord::company, {kLeftFieldX, row(1), kLeftFieldWidth, kRowHeight});
    addLabel(tr("Address:"), {kRightLabelX, row(1), 54, kRowHeight});
    addressField_ =
        addField(QStringLiteral("address"), tr("Enter your address."), 1009, &SiteRecord::address,
                 {kRightFieldX, row(1), kRightFieldWidth, kRowHeight});

    addLabel(tr("City:"), {kLabelX, row(2), 102, kRowHeight});
    cityField_ = addField(QStringLiteral("city"),
                          tr("Enter the city the company is located in, if applicable."), 1009,
                          &SiteRecord::city, {kLeftFieldX, row(2), kLeftFieldWidth, kRowHeight});
    addLabel(tr("State:"), {kRightLabelX, row(2), 54, kRowHeight});
    stateField_ = addField(QStringLiteral("state"), tr("Enter your state."), 1009,
                           &SiteRecord::state, {kRightFieldX, row(2), kShortWidth, kRowHeight});
    addLabel(tr("Postal:"), {kSecondLabelX, row(2), 42, kRowHeight});
    zipField_ =
        addField(QStringLiteral("zip"), tr("Enter your Zip/Postal code"), 1009, &SiteRecord::zip,
                 {kSecondFieldX, row(2), kFieldRight - kSecondFieldX, kRowHeight});

    addLabel(tr("Country:"), {kLabelX, row(3), 102, kRowHeight});
    countryField_ =
        addField(QStringLiteral("country"), tr("Enter your country"), 1010, &SiteRecord::country,
                 {kLeftFieldX, row(3), kLeftFieldWidth, kRowHeight});
    addLabel(tr("Phone:"), {kRightLabelX, row(3), 54, kRowHeight});
    phoneField_ = addField(QStringLiteral("phone"), tr("Enter your phone number."), 1011,
                           &SiteRecord::phone, {kRightFieldX, row(3), kShortWidth, kRowHeight});
    addLabel(tr("Fax:"), {kSecondLabelX, row(3), 42, kRowHeight});
    faxField_ =
        addField(QStringLiteral("fax"), tr("Enter your fax number."), 1011, &SiteRecord::fax,
                 {kSecondFieldX, row(3), kFieldRight - kSecondFieldX, kRowHeight});

    // The bottom bar.
    constexpr int kBarY = 322;
    // Shows state().lastRunText, which loading a profile sets.
    lastRunLabel_ = new QLabel(this);
    lastRunLabel_->setObjectName(QStringLiteral("lastruntext"));
    lastRunLabel_->setGeometry(kLabelX, kBarY + 6, 200, kRowHeight);
    // Bottom buttons are 124 pixels wide at x 206, 336 and 466, which leaves 6 pixels between
    // them.
    const auto addButton = [this](const QString& name, const QString& text, const QString& hint,
                                  int x) {
        auto* button = new QPushButton(text, this);
        button->setObjectName(name);
        button->setToolTip(hint);
        button->setGeometry(x, kBarY, 124, 30);
        return button;
    };
    clearAllButton_ = addButton(QStringLiteral("clearAllFieldsButton"), tr("Clear All Fields"),
                                tr("Clears all fields on this page."), 206);
    loadSiteButton_ = addButton(QStringLiteral("loadSavedSiteButton"), tr("Load Saved Site"),
                                tr("Loads a saved website profile."), 336);
    saveSiteButton_ = addButton(QStringLiteral("saveCurrentSiteButton"), tr("Save Current Site"),
                                tr("Saves the current website profile."), 466);
    connect(clearAllButton_, &QPushButton::clicked, this, &SiteDataPage::clearAllFields);
    connect(loadSiteButton_, &QPushButton::clicked, this, &SiteDataPage::loadSavedSite);
    connect(saveSiteButton_, &QPushButton::clicked, this, &SiteDataPage::saveCurrentSite);

    // Runs last because every control it chains must already exist.
    setKeyboardOrder();
}

QLabel* SiteDataPage::addLabel(const QString& text, const QRect& geometry) {
    auto* label = new QLabel(text, this);
    label->setGeometry(geometry);
    return label;
}

// The member pointer lets one helper serve every plain text field. The edit slot and showState
// both go through the same pointer, so each field reads and writes exactly one member.
QLineEdit* SiteDataPage::addField(const QString& objectName, const QString& hint, int helpContext,
                                  std::string SiteRecord::*field, const QRect& geometry) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(objectName);
    edit->setToolTip(hint);
    edit->setGeometry(geometry);
    setHelpContext(edit, helpContext);
    connect(edit, &QLineEdit::textEdited, this,
            [this, field](const QString& text) { state().site.*field = text.toStdString(); });
    // This pairing is what showState loops over, so any field made without addField needs its own
    // line there.
    textFields_.emplace_back(edit, field);
    return edit;
}

void SiteDataPage::setKeyboardOrder() {
    // The order follows the screen from top to bottom, but the scheme box comes after the contact
    // fields rather than first.
    std::vector<QWidget*> order{pageAddressField_, titleField_, descriptionMemo_, categoryBox_};
    order.insert(order.end(), keywordFields_.begin(), keywordFields_.end());
    order.insert(order.end(), {nameField_, emailField_, companyField_, addressField_, cityField_,
                               stateField_, zipField_, countryField_, phoneField_, faxField_,
                               schemeBox_, clearAllButton_, loadSiteButton_, saveSiteButton_});
    // Chains each widget to the next, giving n - 1 calls for n widgets.
    for (std::size_t i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);
}

void SiteDataPage::showState() {
    const SiteRecord& site = state().site;
    // The choices are rebuilt only when the state's category list differs from the copy last
    // shown.
    if (state().categories != categoriesShown_) {
        categoriesShown_ = state().categories;
        categoryBox_->setChoices(toQStringList(categoriesShown_));
    }
    // The blockers last until the end of showState and keep the scheme, category and memo slots
    // from copying the shown text back into the record.
    const QSignalBlocker schemeBlocker(schemeBox_);
    const QSignalBlocker categoryBlocker(categoryBox_);
    const QSignalBlocker memoBlocker(descriptionMemo_);
    schemeBox_->setEditText(qs(site.scheme));
    categoryBox_->setEditText(qs(site.category));
    for (const auto& [edit, field] : textFields_)
        showText(edit, site.*field);
    for (std::size_t i = 0; i < keywordFields_.size(); ++i)
        showText(keywordFields_[i], site.keys[i]);
    // The memo is reset only on a real difference, so its cursor stays put while the user types.
    if (descriptionMemo_->toPlainText().toStdString() != site.description)
        descriptionMemo_->setPlainText(qs(site.description));
    lastRunLabel_->setText(qs(state().lastRunText));
}

bool SiteDataPage::eventFilter(QObject* watched, QEvent* event) {
    // Leaving the page address field updates the record's full URL. The event is still passed on,
    // so the field loses focus as usual.
    if (watched == pageAddressField_ && event->type() == QEvent::FocusOut)
        state().site.recomputeFullUrl();
    return TabPage::eventFilter(watched, event);
}

void SiteDataPage::clearAllFields() {
    // The record is cleared first, then shown, then announced.
    state().site.clearAllFields();
    showState();
    emit stateChanged();
}

void SiteDataPage::saveCurrentSite() {
    // A returned message means saving is refused; it is shown and no dialog opens.
    if (const auto refusal = beginSaveCurrentSite(state().site)) {
        platform().showMessage(*refusal);
        return;
    }
    // The directory is copied so that the dialog's lambdas do not read the state again later.
    const AppDir dir = state().dir;
    NamedItemDialog dialog(
        saveProfileKind(), [dir] { return runInBackground([&] { return profileNames(dir); }); }, {},
        this);
    // The record is copied on the GUI thread before the background save. A failed save shows its
    // error and returns false, which keeps the dialog open.
    dialog.setOkAction([this, dir](const std::string& name) {
        const SiteRecord site = state().site;
        try {
            runInBackground([&] { saveProfile(dir, name, site); });
        } catch (const std::exception& e) {
            platform().showMessage(e.what());
            return false;
        }
        return true;
    });
    // stateChanged is emitted only when the dialog closes through OK.
    if (modals().run(dialog) == QDialog::Accepted)
        emit stateChanged();
}

void SiteDataPage::loadSavedSite() {
    // A returned message means loading is refused; it is shown and no dialog opens.
    if (const auto refusal = beginLoadSavedSite(state().dir)) {
        platform().showMessage(*refusal);
        return;
    }
    const AppDir dir = state().dir;
    // This third argument is the delete action. A failed delete shows its error and the dialog
    // stays open.
    NamedItemDialog dialog(
        loadProfileKind(), [dir] { return runInBackground([&] { return profileNames(dir); }); },
        [this, dir](const std::string& name) {
            try {
                runInBackground([&] { deleteProfile(dir, name); });
            } catch (const std::exception& e) {
                platform().showMessage(e.what());
            }
        },
        this);
    // Told once the dialog has closed: a profile saved with a key that was replaced since.
    std::optional<std::string> keyNote;
    // keyNote is captured by reference; this is only valid because the modal run ends before this
    // function returns.
    dialog.setOkAction([this, dir, &keyNote](const std::string& name) {
        try {
            // The profile loads into a copy, so the current record is replaced only after a load
            // that finds the name.
            SiteRecord site = state().site;
            std::optional<std::string> olderKey;
            const auto lastRun =
                runInBackground([&] { return loadStoredProfile(dir, name, site, &olderKey); });
            if (!lastRun) {
                // A name deleted meanwhile, or typed: nothing is loaded over the current site,
                // and the dialog stays open for another choice.
                platform().showMessage(kNoSuchProfile);
                return false;
            }
            // On success both the last-run text and the record come from the profile.
            state().lastRunText = *lastRun;
            state().site = std::move(site);
            if (olderKey)
                keyNote = olderKeyNote(name, *olderKey, state().site);
        } catch (const std::exception& e) {
            platform().showMessage(e.what());
        }
        return true;
    });
    // The dialog's result is ignored; the steps below run after Cancel as well.
    modals().run(dialog);
    // Whichever button closed the dialog, the full URL is recomputed.
    state().site.recomputeFullUrl();
    showState();
    emit stateChanged();
    // The replaced-key note is shown last, after the loaded record is already on screen.
    if (keyNote)
        platform().showMessage(*keyNote);
}

} // namespace veltrop::gui
