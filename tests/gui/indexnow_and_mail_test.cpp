// The IndexNow key window (File menu) and the mail server window (Options page): what they
// put into the site record and the settings, the key file they write, the key check
// against a local site (one that never answers included), and a password that never
// reaches a file.
#include "tests/gui/gui_fixture.h"

#include "core/indexnow/indexnow.h"
#include "core/reports/email_report.h"
#include "gui/dialogs/indexnow_dialog.h"
#include "gui/dialogs/mail_server_dialog.h"
#include "tests/peers/engine_simulator.h"
#include "tests/support/indexnow_peer.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <cstdlib>

using veltrop::gui::test::GuiFixture;

// Each slot queues its dialog answer before the action that opens the dialog, because the answer
// runs inside the modal runner during that trigger or click. Values the answer captures are
// therefore checked after that call returns.
class IndexNowAndMailTest : public QObject {
    Q_OBJECT
private:
    // qFatal ends the whole test program at once, so a later step of an answer never works on a
    // null widget.
    template <typename W> static W* child(QDialog& dialog, const char* name) {
        W* w = dialog.findChild<W*>(QString::fromLatin1(name));
        if (w == nullptr)
            qFatal("no widget %s", name);
        return w;
    }
    // Selecting all and pressing Delete removes the earlier text, then the new text is typed key
    // by key, so the field gets the same edits a user makes.
    static void retype(QDialog& dialog, const char* name, const QString& text) {
        auto* field = child<QLineEdit>(dialog, name);
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, text);
    }
    // Whether the whole of a word-wrapped label can be seen: it is as tall as its text needs,
    // and inside a scroll area the scroll bar reaches its end.
    static bool wholeTextShown(QLabel* label) {
        // Pending events run first so that layout changes from a new label text are applied before
        // sizes are read.
        QCoreApplication::processEvents();
        // heightForWidth gives the height the wrapped text needs at the label's current width, and
        // a shorter label clips it.
        if (label->height() < label->heightForWidth(label->width()))
            return false;
        // Only the nearest enclosing scroll area decides. With a 300-pixel label in a 200-pixel
        // viewport, the scroll bar's maximum must be at least 100 to reach the label's end.
        for (QWidget* w = label->parentWidget(); w != nullptr; w = w->parentWidget()) {
            if (auto* area = qobject_cast<QScrollArea*>(w))
                return area->verticalScrollBar()->maximum() >=
                       label->height() - area->viewport()->height();
        }
        // With no scroll area above it, the height check alone decides.
        return true;
    }
    // Triggering the action runs the dialog through the fixture's scripted modals, so an answer
    // queued before this call has run by the time it returns.
    static void openIndexNowWindow(GuiFixture& f) {
        auto* action = f.window().findChild<QAction*>(QStringLiteral("indexNowKeyAction"));
        QVERIFY(action != nullptr);
        action->trigger();
    }

private slots:
    void aKeyIsRefusedUntilValidThenGeneratedWrittenAndKept() {
        GuiFixture f;
        f.openWindow();
        f.window().state().site.scheme = "https://";
        f.window().state().site.pageAddress = "www.site.example/";
        f.window().state().site.recomputeFullUrl();
        const std::string keyFile = f.file("key-to-upload.txt");
        // The scripted save dialog answers writeKeyFileButton with keyFile.
        f.platform.saveAnswers.push_back(keyFile);
        QString generated;
        // Starts true so that the check fails if the answer never ran.
        bool acceptedShortKey = true;
        f.answerNextDialog([&](QDialog& d) {
            retype(d, "indexNowKeyField", "short");
            GuiFixture::click(d, "okButton");
            // Read right after OK. A refused OK leaves the Rejected result that the runner preset.
            acceptedShortKey = d.result() == QDialog::Accepted;
            GuiFixture::click(d, "generateKeyButton");
            generated = child<QLineEdit>(d, "indexNowKeyField")->text();
            GuiFixture::click(d, "writeKeyFileButton");
            GuiFixture::click(d, "okButton");
        });
        openIndexNowWindow(f);
        QVERIFY(!acceptedShortKey);
        QVERIFY(veltrop::isValidIndexNowKey(generated.toStdString()));
        // Exactly one message is expected: the refusal of "short". Generating, writing and the
        // final OK add none.
        QCOMPARE(f.platform.messages.size(), std::size_t(1));
        QVERIFY(f.platform.messages[0].find("8 to 128") != std::string::npos);
        QCOMPARE(veltrop::test::readBytes(keyFile), generated.toStdString());
        QCOMPARE(f.window().state().site.indexNowKey, generated.toStdString());

        // Cancel leaves the key as it was.
        f.answerNextDialog([](QDialog& d) {
            retype(d, "indexNowKeyField", "another-key-123");
            GuiFixture::click(d, "cancelButton");
        });
        openIndexNowWindow(f);
        QCOMPARE(f.window().state().site.indexNowKey, generated.toStdString());

        // The key is the site's: it is there again after a restart.
        f.closeWindow();
        // The new window is built from the same folder and settings file, so the key must come
        // from what was stored.
        f.openWindow();
        QCOMPARE(f.window().state().site.indexNowKey, generated.toStdString());
    }

    void checkKeyTellsWhetherTheSiteServesTheKey() {
        veltrop::test::IndexNowPeer site;
        // The served text ends in a newline and still counts as holding the key.
        site.putFile("goodkey-1234.txt", "goodkey-1234\n");
        // The file is found but holds other text, which gives the "does not hold" verdict. The
        // third key has no file at all.
        site.putFile("badkey-12345.txt", "something else");
        GuiFixture f;
        f.openWindow();
        f.window().state().site.scheme = "http://";
        f.window().state().site.pageAddress = site.url("/").substr(7);
        f.window().state().site.recomputeFullUrl();
        QStringList found;
        f.answerNextDialog([&](QDialog& d) {
            // The label is read right after each click, so each check has finished by the time the
            // click returns.
            for (const char* key : {"goodkey-1234", "badkey-12345", "missingkey-1"}) {
                retype(d, "indexNowKeyField", QString::fromLatin1(key));
                GuiFixture::click(d, "checkKeyButton");
                found << child<QLabel>(d, "keyCheckLabel")->text();
            }
            GuiFixture::click(d, "cancelButton");
        });
        openIndexNowWindow(f);
        QCOMPARE(found.size(), 3);
        QVERIFY2(found[0].endsWith("goodkey-1234.txt holds the key."), qPrintable(found[0]));
        QVERIFY2(found[1].contains("does not hold the key badkey-12345"), qPrintable(found[1]));
        // What to do is said in the window's own words.
        QVERIFY2(found[1].contains("Upload the key file (\"Save Key File...\") to"),
                 qPrintable(found[1]));
        QVERIFY2(!found[1].contains("veltrop-cli"), qPrintable(found[1]));
        QVERIFY2(!found[2].contains("holds the key"), qPrintable(found[2]));
        // The answer ends with Cancel, so checking keys stores none in the site.
        QVERIFY(f.window().state().site.indexNowKey.empty());
    }

    void aKeyLocationOffTheSitesHostIsRefusedAndALongVerdictIsShownWhole() {
        veltrop::test::IndexNowPeer site;
        // The text starts with the UTF-8 byte-order mark bytes and has CRLF lines, so the verdict
        // must name the mark and wrap over several lines.
        site.putFile("keys/longverdict-1234.txt",
                     "\xEF\xBB\xBFsomething that is not the key at all, and a long line of "
                     "it\r\nand another line\r\n");
        GuiFixture f;
        f.openWindow();
        f.window().state().site.scheme = "http://";
        f.window().state().site.pageAddress = site.url("/").substr(7);
        f.window().state().site.recomputeFullUrl();
        const std::string location = site.url("/keys/longverdict-1234.txt");
        f.platform.saveAnswers.push_back(f.file("longverdict-1234.txt"));
        QStringList refusedAt;
        QString verdict;
        bool written = false, checked = false, locationRowWhole = false;
        f.answerNextDialog([&](QDialog& d) {
            // Sizes are only laid out for a shown window, and both wholeTextShown and the
            // size-hint checks depend on them.
            d.show(); // laid out as the user sees it
            QVERIFY(QTest::qWaitForWindowExposed(&d));
            retype(d, "indexNowKeyField", QStringLiteral("longverdict-1234"));
            // One location is on another host and one is a bare path. Each OK must leave the
            // result Rejected.
            for (const char* bad : {"http://other.example/k.txt", "/k.txt"}) {
                retype(d, "indexNowKeyLocationField", QString::fromLatin1(bad));
                GuiFixture::click(d, "okButton");
                if (d.result() != QDialog::Accepted)
                    refusedAt << QString::fromLatin1(bad);
            }
            retype(d, "indexNowKeyLocationField", QString::fromStdString(location));
            auto* label = child<QLabel>(d, "keyCheckLabel");
            auto* field = child<QLineEdit>(d, "indexNowKeyLocationField");
            GuiFixture::click(d, "writeKeyFileButton");
            // Measured after writing the key file, because writing changes the label text.
            written = wholeTextShown(label);
            // The location field must keep at least its hint height while the label above or
            // beside it grows.
            locationRowWhole = field->height() >= field->sizeHint().height();
            GuiFixture::click(d, "checkKeyButton");
            verdict = label->text();
            checked = wholeTextShown(label);
            // The AND keeps the flag false if either measurement failed.
            locationRowWhole = locationRowWhole && field->height() >= field->sizeHint().height();
            GuiFixture::click(d, "okButton");
        });
        openIndexNowWindow(f);
        QCOMPARE(refusedAt, (QStringList{"http://other.example/k.txt", "/k.txt"}));
        // Exactly two messages, one for each refused location, in the order they were tried.
        QCOMPARE(f.platform.messages.size(), std::size_t(2));
        QVERIFY2(f.platform.messages[0].find("not on the site's host") != std::string::npos,
                 f.platform.messages[0].c_str());
        // The refusal names the window's own field.
        QVERIFY2(f.platform.messages[1].find("\"Key Location\" field") != std::string::npos,
                 f.platform.messages[1].c_str());
        QVERIFY2(verdict.contains("it holds a byte-order mark, then \"something"),
                 qPrintable(verdict));
        QVERIFY(written);
        QVERIFY(checked);
        QVERIFY(locationRowWhole);
        // The final OK stores the location typed last, after the refusals.
        QCOMPARE(f.window().state().site.indexNowKeyLocation, location);
    }

    void checkKeyEndsWhenTheSiteSendsNothingForTheRequestTimeOut() {
        veltrop::test::EngineSimulator server; // its /silent never answers
        GuiFixture f;
        f.openWindow();
        // A short time-out makes the check give up soon on /silent, which never answers.
        f.window().state().settings.httpTimeOut = "1";
        f.window().state().site.scheme = "http://";
        f.window().state().site.pageAddress = server.url("/").substr(7);
        f.window().state().site.recomputeFullUrl();
        QString found;
        f.answerNextDialog([&](QDialog& d) {
            retype(d, "indexNowKeyField", QStringLiteral("silentkey-1234"));
            retype(d, "indexNowKeyLocationField", QString::fromStdString(server.url("/silent")));
            GuiFixture::click(d, "checkKeyButton");
            found = child<QLabel>(d, "keyCheckLabel")->text();
            GuiFixture::click(d, "cancelButton");
        });
        openIndexNowWindow(f);
        // The verdict names the full key file address and says it could not be fetched, rather
        // than giving a verdict on the content.
        QVERIFY2(found.startsWith(QString::fromStdString("The key file " + server.url("/silent") +
                                                         " could not be fetched")),
                 qPrintable(found));
    }

    void mailServerSettingsAreCheckedAndKeptAndThePasswordIsNotATextField() {
        // No session bus: the password field is closed and the window says where a
        // password can come from instead.
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        GuiFixture f;
        f.openWindow();
        f.window().state().settings.smtpServer = "mail.example.net";
        // Each flag starts at the value that fails its check, so an answer that never ran cannot
        // pass.
        bool acceptedBadPort = true;
        bool passwordHidden = false;
        bool passwordClosed = false;
        f.answerNextDialog([&](QDialog& d) {
            auto* password = child<QLineEdit>(d, "smtpPasswordField");
            passwordHidden = password->echoMode() == QLineEdit::Password;
            passwordClosed = !password->isEnabled();
            // 70000 lies above the highest TCP port, 65535, so OK must refuse it.
            retype(d, "smtpPortField", "70000");
            GuiFixture::click(d, "okButton");
            acceptedBadPort = d.result() == QDialog::Accepted;
            retype(d, "smtpPortField", "587");
            auto* security = child<QComboBox>(d, "smtpSecurityBox");
            // findData selects the entry by its stored data, not by its visible text.
            security->setCurrentIndex(security->findData(QStringLiteral("starttls")));
            retype(d, "smtpUserField", "ann@example.com");
            // A password command is stored in place of a password, because the password field is
            // disabled.
            retype(d, "smtpPasswordCommandField", "pass show mail/ann");
            GuiFixture::click(d, "okButton");
        });
        // The mail server window opens from a button on the Options page, so the click runs the
        // queued answer.
        auto* button = f.find<QPushButton>(QStringLiteral("mailServerButton"));
        QVERIFY(button != nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(!acceptedBadPort);
        QVERIFY(passwordHidden);
        QVERIFY(passwordClosed);
        // The bad-port refusal is the only message. The later OK accepts without one.
        QCOMPARE(f.platform.messages, std::vector<std::string>{std::string(veltrop::kBadMailPort)});
        // Closing and reopening makes the checks below read the settings back from the file,
        // showing that OK stored them.
        f.closeWindow();

        f.openWindow();
        const veltrop::Settings& s = f.window().state().settings;
        QCOMPARE(s.smtpPort, std::string("587"));
        QCOMPARE(s.smtpSecurity, std::string("starttls"));
        QCOMPARE(s.smtpUser, std::string("ann@example.com"));
        QCOMPARE(s.smtpPasswordCommand, std::string("pass show mail/ann"));
    }
};

QTEST_MAIN(IndexNowAndMailTest)
#include "indexnow_and_mail_test.moc"
