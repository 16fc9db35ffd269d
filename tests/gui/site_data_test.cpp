// The "Site Data" page driven as a user drives it: typing, choosing, the three buttons and
// the profile dialogs.
#include "tests/gui/gui_fixture.h"

#include "gui/widgets/choice_combo_box.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>

using veltrop::gui::test::GuiFixture;

namespace {

// Returns the first item in nameList whose text matches exactly, or nullptr. With an exact match,
// "Harbour" never selects a longer name.
QListWidgetItem* itemNamed(QDialog& dialog, const QString& text) {
    auto* list = dialog.findChild<QListWidget*>("nameList");
    const auto found = list->findItems(text, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.front();
}

// Clicks the named item once and, if asked, double-clicks it at the same point. If the item is
// missing, QVERIFY2 fails and returns from this helper only.
void clickItem(QDialog& dialog, const QString& text, bool twice = false) {
    auto* list = dialog.findChild<QListWidget*>("nameList");
    QListWidgetItem* item = itemNamed(dialog, text);
    QVERIFY2(item != nullptr, qPrintable(text));
    // Mouse events for a QListWidget go to its viewport, at the item's visual centre.
    const QPoint at = list->visualItemRect(item).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    if (twice)
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

} // namespace

class SiteDataTest : public QObject {
    Q_OBJECT
private:
    // Types the text; a line break is the Return key.
    void type(GuiFixture& f, const char* name, const QString& text) {
        // Splits on '\n' and presses Return between the pieces. For example, "Six rooms\nby the
        // sea" types "Six rooms", Return, then "by the sea"; the stored description shows the
        // break as a space.
        QWidget* target = f.get<QWidget>(name);
        const QStringList lines = text.split('\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0)
                QTest::keyClick(target, Qt::Key_Return);
            QTest::keyClicks(target, lines[i]);
        }
    }
    void press(GuiFixture& f, const char* name) {
        QTest::mouseClick(f.get<QPushButton>(name), Qt::LeftButton);
    }

private slots:
    void fillSaveClearLoadAndDeleteASite() {
        GuiFixture f;
        f.openWindow();
        // The field is cleared first so the typed address replaces whatever the window restored.
        f.get<QLineEdit>("url2")->clear();
        type(f, "url2", "www.harbour.example/");
        type(f, "title", "Harbour Lights");
        type(f, "desc", "Six rooms\nby the sea");
        auto* category = f.get<QComboBox>("category");
        // The category is chosen by finding its text, not by a fixed index.
        category->setCurrentIndex(category->findText("Travel => General"));
        type(f, "key1", "harbour");
        type(f, "key18", "coast");
        type(f, "name", "Ann Lee");
        type(f, "fax", "01208 1");
        f.get<QWidget>("title")->setFocus(); // leaving the page address

        // The handler must be registered before the button that opens the dialog is pressed.
        f.answerNextDialog([](QDialog& dialog) {
            QCOMPARE(dialog.objectName(), QString("Tsitesave"));
            QCOMPARE(dialog.windowTitle(), QString("Save Site Profile"));
            QTest::keyClicks(dialog.findChild<QLineEdit*>("nameField"), "Harbour");
            GuiFixture::click(dialog, "okButton");
        });
        press(f, "saveCurrentSiteButton");
        QCOMPARE(f.window().state().site.fullUrl, std::string("http://www.harbour.example/"));
        const std::string profiles = veltrop::test::readBytes(f.file("sites/vlxprofiles.vlx"));
        // A profile is a "[name]" section of CRLF lines. The description's line break is stored as
        // a space with a trailing space ("desc=Six rooms by the sea ").
        QVERIFY2(profiles.find("[Harbour]\r\nFORWARD=http://\r\nURL=www.harbour.example/\r\n"
                               "TITLE=Harbour Lights\r\ndesc=Six rooms by the sea \r\n"
                               "CATEGORY=Travel => General\r\nKEY1=harbour\r\n") !=
                     std::string::npos,
                 profiles.c_str());
        QVERIFY(profiles.find("KEY18=coast\r\nNAME=Ann Lee\r\n") != std::string::npos);
        // The URL file then holds one CRLF line: the saved full URL.
        QCOMPARE(veltrop::test::readBytes(f.file("sites/vlxurls.vlx")),
                 std::string("http://www.harbour.example/\r\n"));

        // Clear All empties every field and the full URL. The category returns to "SELECT A
        // CATEGORY" without a trailing space, unlike the start-up placeholder row below.
        press(f, "clearAllFieldsButton");
        QCOMPARE(f.get<QComboBox>("url1")->currentText(), QString());
        QCOMPARE(f.get<QLineEdit>("url2")->text(), QString());
        QCOMPARE(f.get<QPlainTextEdit>("desc")->toPlainText(), QString());
        QCOMPARE(category->currentText(), QString("SELECT A CATEGORY"));
        QCOMPARE(f.get<QLineEdit>("key18")->text(), QString());
        QCOMPARE(f.get<QLineEdit>("fax")->text(), QString());
        QCOMPARE(f.window().state().site.fullUrl, std::string());

        // A double-click in the list acts as OK.
        f.answerNextDialog([](QDialog& dialog) {
            QCOMPARE(dialog.objectName(), QString("Tsiteload"));
            // No OK click follows; the double-click alone loads the profile.
            clickItem(dialog, "Harbour", /*twice=*/true);
        });
        press(f, "loadSavedSiteButton");
        QCOMPARE(f.get<QComboBox>("url1")->currentText(), QString("http://"));
        QCOMPARE(f.get<QLineEdit>("url2")->text(), QString("www.harbour.example/"));
        QCOMPARE(f.get<QLineEdit>("title")->text(), QString("Harbour Lights"));
        QCOMPARE(f.get<QPlainTextEdit>("desc")->toPlainText(), QString("Six rooms by the sea"));
        QCOMPARE(category->currentText(), QString("Travel => General"));
        QCOMPARE(f.get<QLineEdit>("key18")->text(), QString("coast"));
        // A profile saved in this session shows "Last Submission: Unknown".
        QCOMPARE(f.get<QLabel>("lastruntext")->text(), QString("Last Submission: Unknown"));
        QCOMPARE(f.window().state().site.fullUrl, std::string("http://www.harbour.example/"));

        // Delete keeps the dialog open with the shortened list; Cancel then changes nothing.
        f.answerNextDialog([](QDialog& dialog) {
            clickItem(dialog, "Harbour");
            GuiFixture::click(dialog, "deleteButton");
            // After the delete the list is empty, but the result is still Rejected, meaning the
            // dialog was not closed.
            QCOMPARE(dialog.findChild<QListWidget*>("nameList")->count(), 0);
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
            // The dialog counts as open if it is not hidden, or if it was never explicitly shown
            // or hidden.
            QVERIFY(!dialog.isHidden() || !dialog.testAttribute(Qt::WA_WState_ExplicitShowHide));
            GuiFixture::click(dialog, "cancelButton");
        });
        press(f, "loadSavedSiteButton");
        // Deleting the only profile empties the name list file and removes its section.
        QCOMPARE(veltrop::test::readBytes(f.file("sites/vlxplist.vlx")), std::string());
        QVERIFY(veltrop::test::readBytes(f.file("sites/vlxprofiles.vlx")).find("[Harbour]") ==
                std::string::npos);
        // Cancel leaves the page as it was, so the loaded title stays.
        QCOMPARE(f.get<QLineEdit>("title")->text(), QString("Harbour Lights"));
        // Every queued dialog handler was used.
        QVERIFY(f.modals.unanswered.isEmpty());
        QVERIFY(f.platform.messages.empty());
    }

    void saveAndLoadAreRefusedWithAMessage() {
        GuiFixture f;
        f.openWindow();
        f.get<QLineEdit>("url2")->clear();
        // The window state's page address is cleared as well as the field, so both hold nothing to
        // save.
        f.window().state().site.pageAddress.clear();
        press(f, "loadSavedSiteButton");
        press(f, "saveCurrentSiteButton");
        // The messages follow the press order: load is refused because no profile exists, and save
        // because there is no address.
        QCOMPARE(f.platform.messages,
                 (std::vector<std::string>{"You cannot load a site profile until you save one.",
                                           "You must at least have a web site entered to save."}));
        // Neither refusal opens a dialog.
        QVERIFY(f.modals.opened.isEmpty());

        // An empty name is refused in the dialog, which stays open.
        type(f, "url2", "a.example");
        // OK with an empty name keeps the dialog open (result Rejected) and shows a message;
        // Cancel then closes it.
        f.answerNextDialog([](QDialog& dialog) {
            GuiFixture::click(dialog, "okButton");
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
            GuiFixture::click(dialog, "cancelButton");
        });
        press(f, "saveCurrentSiteButton");
        QCOMPARE(f.platform.messages.back(),
                 std::string("Please enter a name for this site profile."));
        // Nothing was saved, so the profile file was never created.
        QVERIFY(!std::filesystem::exists(f.file("sites/vlxprofiles.vlx")));
    }

    // "Delete" leaves no deleted name behind for "OK"; "OK" on a name without a profile
    // (left empty, deleted, or typed) says so, loads nothing and keeps the dialog open.
    void aNameWithoutAProfileLoadsNothing() {
        GuiFixture f;
        f.openWindow();
        for (const char* name : {"Harbour", "Mill"}) {
            f.get<QLineEdit>("url2")->clear();
            type(f, "url2", QString("www.%1.example/").arg(name).toLower());
            // The name is captured by value because the lambda runs later, when the save dialog
            // opens.
            f.answerNextDialog([name](QDialog& dialog) {
                QTest::keyClicks(dialog.findChild<QLineEdit*>("nameField"), name);
                GuiFixture::click(dialog, "okButton");
            });
            press(f, "saveCurrentSiteButton");
        }
        f.get<QLineEdit>("url2")->clear();
        type(f, "url2", "current.example");
        type(f, "title", "Current");
        // A snapshot of the page record taken before the load dialog, for the no-change checks
        // below.
        const veltrop::SiteRecord before = f.window().state().site;
        const std::string lastRunBefore = f.window().state().lastRunText;

        QStringList fieldAfterDelete;
        QStringList stillOpen;
        f.answerNextDialog([&](QDialog& dialog) {
            auto* field = dialog.findChild<QLineEdit*>("nameField");
            clickItem(dialog, "Harbour");
            QCOMPARE(field->text(), QString("Harbour"));
            // Records the name field after the delete; the test expects it emptied, so OK cannot
            // reuse the deleted name.
            GuiFixture::click(dialog, "deleteButton");
            fieldAfterDelete << field->text();
            // Three names without a profile: empty, the just-deleted "Harbour", and the
            // never-saved "Nobody". Each OK must keep the dialog open.
            for (const QString& name : {QString(), QString("Harbour"), QString("Nobody")}) {
                field->setText(name);
                GuiFixture::click(dialog, "okButton");
                if (dialog.result() == QDialog::Rejected)
                    stillOpen << name;
            }
            GuiFixture::click(dialog, "cancelButton");
        });
        press(f, "loadSavedSiteButton");

        QCOMPARE(fieldAfterDelete, QStringList{QString()});
        QCOMPARE(stillOpen, (QStringList{QString(), "Harbour", "Nobody"}));
        // One identical message for each of the three OK clicks.
        QCOMPARE(f.platform.messages,
                 std::vector<std::string>(3, "There is no site profile by that name"));
        // No load happened: the record, keys and last-run text match the snapshot.
        QCOMPARE(f.window().state().site.pageAddress, before.pageAddress);
        QCOMPARE(f.window().state().site.title, before.title);
        QVERIFY(f.window().state().site.keys == before.keys);
        QCOMPARE(f.window().state().lastRunText, lastRunBefore);
        QCOMPARE(f.get<QLineEdit>("title")->text(), QString("Current"));
    }

    void choiceBoxesDiscardTypingAndTheMemoIsLimited() {
        GuiFixture f;
        f.openWindow();
        for (const char* name : {"url1", "category"}) {
            auto* box = f.get<QComboBox>(name);
            const QString before = box->currentText();
            box->setFocus();
            // Typing into url1 and category must not change their current text.
            QTest::keyClicks(box, "xyz");
            QCOMPARE(box->currentText(), before);
        }
        auto* desc = f.get<QPlainTextEdit>("desc");
        desc->clear();
        // 300 typed characters leave 256 in the memo, and the window state holds the same 256.
        QTest::keyClicks(desc, QString(300, 'a'));
        QCOMPARE(desc->toPlainText().size(), 256);
        QCOMPARE(f.window().state().site.description, std::string(256, 'a'));
    }

    void keyboardOrderFollowsThePage() {
        GuiFixture f;
        f.openWindow();
        f.window().activateWindow();
        // Expected order: 4 leading fields, key1 to key18, then 11 contact fields ending at url1,
        // 33 names in all.
        QStringList expected{"url2", "title", "desc", "category"};
        for (int i = 1; i <= 18; ++i)
            expected << QString("key%1").arg(i);
        expected << QStringList{"name", "email",   "company", "address", "city", "state",
                                "zip",  "country", "phone",   "fax",     "url1"};
        QWidget* current = f.get<QWidget>("url2");
        QStringList seen{current->objectName()};
        for (qsizetype i = 1; i < expected.size(); ++i) {
            // Steps through the focus chain, skipping widgets that take no focus, are hidden, have
            // no name, or are Qt-internal "qt_" children.
            current = current->nextInFocusChain();
            while (current->focusPolicy() == Qt::NoFocus || !current->isVisible() ||
                   current->objectName().isEmpty() || current->objectName().startsWith("qt_"))
                current = current->nextInFocusChain();
            seen << current->objectName();
        }
        QCOMPARE(seen, expected);
    }

    void categoryPlaceholderAndRestoredRecord_data() {
        QTest::addColumn<bool>("withCategories");
        QTest::addColumn<QString>("category");
        QTest::newRow("nothing stored: restored empty") << true << "";
        // The placeholder shown when start-up stops has a trailing space, unlike the text after
        // Clear All.
        QTest::newRow("start-up stopped: the placeholder") << false << "SELECT A CATEGORY ";
    }
    void categoryPlaceholderAndRestoredRecord() {
        QFETCH(bool, withCategories);
        QFETCH(QString, category);
        GuiFixture f;
        // Removing the categories file is this row's way of making start-up stop before the record
        // is restored.
        if (!withCategories)
            std::filesystem::remove(f.file("data/categories.vlx"));
        f.openWindow();
        QCOMPARE(f.get<QComboBox>("category")->currentText(), category);
        QCOMPARE(f.get<QComboBox>("url1")->currentText(), QString("http://"));
    }

    void theRecordComesBackAfterARestart() {
        GuiFixture f;
        f.openWindow();
        type(f, "url2", "b.example");
        type(f, "desc", "one\ntwo");
        type(f, "key7", "seven");
        // Closing and reopening the same fixture reuses its folder, so the record must come back
        // from disk.
        f.closeWindow();
        f.openWindow();
        QCOMPARE(f.get<QLineEdit>("url2")->text(), QString("b.example"));
        // The memo's line break returns as a space: "one\ntwo" comes back as "one two".
        QCOMPARE(f.get<QPlainTextEdit>("desc")->toPlainText(), QString("one two"));
        QCOMPARE(f.get<QLineEdit>("key7")->text(), QString("seven"));
    }
};

// QTEST_MAIN runs each private slot; the moc include serves the Q_OBJECT class defined in this
// file.
QTEST_MAIN(SiteDataTest)
#include "site_data_test.moc"
