// The Page Builder page as the user meets it: entering it copies from the site record,
// "Generate" writes the page to the file chosen in the save dialog, and the auto-forward
// switch is kept between sessions.
#include "core/pagebuilder/page_builder.h"
#include "tests/gui/gui_fixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using veltrop::gui::test::GuiFixture;
using veltrop::test::exists;
using veltrop::test::readBytes;

namespace {

// Fills every keyword slot, however many site.keys holds, with key1, key2 and so on; the
// description holds a newline and double quotes, so the tests can see the newline become a space
// and the quotes kept.
veltrop::SiteRecord siteWithKeywords() {
    veltrop::SiteRecord site;
    site.title = "Harbour Lights";
    site.description = "Six rooms by the sea.\nBreakfast \"local\" style.";
    for (std::size_t i = 0; i < site.keys.size(); ++i)
        site.keys[i] = "key" + std::to_string(i + 1);
    return site;
}

// Returns null without typing when no field has that name. Otherwise the text is typed over the
// selection; an empty text is sent as a Delete key, since typing nothing would leave the selected
// text in place.
QLineEdit* typeInto(GuiFixture& fixture, const QString& field, const QString& text) {
    auto* edit = fixture.find<QLineEdit>(field);
    if (edit == nullptr)
        return nullptr;
    edit->selectAll();
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Delete);
    else
        QTest::keyClicks(edit, text);
    return edit;
}

} // namespace

class PageBuilderPageTest : public QObject {
    Q_OBJECT

    static void openOnPageBuilder(GuiFixture& fixture, const veltrop::SiteRecord& site) {
        // The record goes into the window's state before switchTo, because entering the Page
        // Builder is what copies it into the fields.
        auto& window = fixture.openWindow();
        window.state().site = site;
        window.switchTo(veltrop::Page::PageBuilder);
    }
    static QString text(GuiFixture& fixture, const QString& field) {
        auto* edit = fixture.find<QLineEdit>(field);
        // A missing field yields a text that names it, so a failed QCOMPARE shows which field was
        // not found instead of dereferencing null.
        return edit ? edit->text() : QStringLiteral("<missing %1>").arg(field);
    }
    static void generate(GuiFixture& fixture) {
        // BitBtn7 is the page's Generate button.
        QTest::mouseClick(fixture.find<QPushButton>("BitBtn7"), Qt::LeftButton);
    }

private slots:
    void enteringThePageCopiesTheSiteRecordEveryTime() {
        GuiFixture fixture;
        openOnPageBuilder(fixture, siteWithKeywords());
        QCOMPARE(text(fixture, "pbtitleedit"), QString("Harbour Lights"));
        // The description's newline is shown as a space; its quotes stay as they are.
        QCOMPARE(text(fixture, "pbdescedit"),
                 QString("Six rooms by the sea. Breakfast \"local\" style."));
        for (int i = 1; i <= 16; ++i)
            QCOMPARE(text(fixture, QStringLiteral("pbkey%1edit").arg(i)),
                     QStringLiteral("key%1").arg(i));
        // No pbkey17edit exists, so the page has exactly sixteen keyword fields.
        QCOMPARE(fixture.find<QLineEdit>("pbkey17edit"), nullptr);
        QCOMPARE(text(fixture, "pburledit"), QString("http://"));
        QCOMPARE(text(fixture, "pnimage"), QString());

        // Edits are lost when the page is left and entered again, except the home page,
        // the image and the switch, which entering leaves alone.
        typeInto(fixture, "pbtitleedit", "Edited");
        typeInto(fixture, "pbkey3edit", "edited");
        typeInto(fixture, "pburledit", "http://home.example/");
        typeInto(fixture, "pnimage", "logo.gif");
        QTest::mouseClick(fixture.find<QCheckBox>("forwardcheck"), Qt::LeftButton);
        // Leaving for the Search page and coming back is what makes the page copy from the record
        // again.
        fixture.window().switchTo(veltrop::Page::Search);
        fixture.window().switchTo(veltrop::Page::PageBuilder);
        QCOMPARE(text(fixture, "pbtitleedit"), QString("Harbour Lights"));
        QCOMPARE(text(fixture, "pbkey3edit"), QString("key3"));
        QCOMPARE(text(fixture, "pburledit"), QString("http://home.example/"));
        QCOMPARE(text(fixture, "pnimage"), QString("logo.gif"));
        QVERIFY(fixture.find<QCheckBox>("forwardcheck")->isChecked());
    }

    void generateWritesThePageToTheChosenFile_data() {
        QTest::addColumn<bool>("autoForward");
        QTest::addColumn<QString>("image");
        // Two rows cover both settings of each switch: a plain link without an image, and
        // auto-forward with an image.
        QTest::newRow("link, no image") << false << "";
        QTest::newRow("forward and image") << true << "logo.gif";
    }
    void generateWritesThePageToTheChosenFile() {
        QFETCH(bool, autoForward);
        QFETCH(QString, image);
        GuiFixture fixture;
        openOnPageBuilder(fixture, siteWithKeywords());
        typeInto(fixture, "pbtitleedit", "Sea & Sand");
        // Emptying the second keyword leaves an empty slot, which the page still lists between its
        // neighbours as key1, , key3.
        typeInto(fixture, "pbkey2edit", "");
        typeInto(fixture, "pburledit", "http://www.example.com/");
        typeInto(fixture, "pnimage", image);
        if (autoForward)
            QTest::mouseClick(fixture.find<QCheckBox>("forwardcheck"), Qt::LeftButton);
        // The folder is made and the save dialog's answer queued before Generate is clicked, so
        // the dialog returns this path and the write can succeed.
        const std::string chosen = fixture.file("out/siteindex.htm");
        veltrop::test::makeDirs(fixture.file("out"));
        fixture.platform.saveAnswers.push_back(chosen);
        generate(fixture);

        // What the user typed, as the page generator would write it.
        veltrop::PageFields expected;
        expected.title = "Sea & Sand";
        expected.description = "Six rooms by the sea. Breakfast \"local\" style.";
        for (std::size_t i = 0; i < expected.keys.size(); ++i)
            expected.keys[i] = "key" + std::to_string(i + 1);
        // keys[1] is the second keyword, the field emptied above.
        expected.keys[1].clear();
        expected.homeUrl = "http://www.example.com/";
        expected.image = image.toStdString();
        expected.autoForward = autoForward;
        // The expected page comes from buildPage with the same fields and the window's own
        // makerHomePage, so the whole file must match; the find checks below pin the parts that
        // depend on the inputs.
        const std::string page = readBytes(chosen);
        QCOMPARE(page, veltrop::buildPage(
                           expected, fixture.window().state().settings.endpoints.makerHomePage));
        QVERIFY(page.find("content=\"key1, , key3") != std::string::npos);
        // A script appears only with auto-forward on, and an img tag only when an image was given.
        QCOMPARE(page.find("<script") != std::string::npos, autoForward);
        QCOMPARE(page.find("<img src=\"logo.gif\"") != std::string::npos, !image.isEmpty());

        QCOMPARE(fixture.platform.saveChoices.size(), std::size_t(1));
        const auto& choice = fixture.platform.saveChoices[0];
        QCOMPARE(choice.filter, std::string("HTML files|*.HTM;*.HTML"));
        QCOMPARE(choice.defaultExtension, std::string("HTM"));
        QCOMPARE(choice.title, std::string("Save Page to your Web Server"));
        // The dialog proposes siteindex.htm, with HTM as the default extension.
        QCOMPARE(choice.proposedName, std::string("siteindex.htm"));
        // Success is one message that names the full path chosen.
        QCOMPARE(fixture.platform.messages,
                 std::vector<std::string>{
                     "An HTML file named: " + chosen +
                     " has been created.  Make sure this is in a directory with your web "
                     "documents and add it to your site database for submission."});
    }

    void generateRefusesBeforeAskingForAFile_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("homePage");
        QTest::addColumn<QString>("message");
        QTest::newRow("no title") << ""
                                  << "http://www.example.com/"
                                  << "You Must Enter a Site Title.";
        QTest::newRow("bare scheme")
            << "Title"
            << "http://"
            << "You Must Enter your home page, or a page this file will link to.";
    }
    void generateRefusesBeforeAskingForAFile() {
        QFETCH(QString, title);
        QFETCH(QString, homePage);
        QFETCH(QString, message);
        GuiFixture fixture;
        openOnPageBuilder(fixture, siteWithKeywords());
        typeInto(fixture, "pbtitleedit", title);
        typeInto(fixture, "pburledit", homePage);
        generate(fixture);
        QCOMPARE(fixture.platform.messages, std::vector<std::string>{message.toStdString()});
        // No save dialog was asked for, so both checks run before the file is chosen.
        QVERIFY(fixture.platform.saveChoices.empty());
    }

    void cancellingOrAFailedWriteShowsNoSuccess() {
        GuiFixture fixture;
        openOnPageBuilder(fixture, siteWithKeywords());
        typeInto(fixture, "pburledit", "");
        generate(fixture); // the save dialog cancelled: nothing at all
        // With no answer queued the fake dialog counts as cancelled, yet it was still asked for
        // once, and no message followed.
        QCOMPARE(fixture.platform.saveChoices.size(), std::size_t(1));
        QVERIFY(fixture.platform.messages.empty());

        // A path inside a folder that does not exist makes the write fail: one message that is not
        // the success text, and no file on disk.
        const std::string unwritable = fixture.file("no such folder/siteindex.htm");
        fixture.platform.saveAnswers.push_back(unwritable);
        generate(fixture);
        QCOMPARE(fixture.platform.messages.size(), std::size_t(1));
        QVERIFY(fixture.platform.messages[0].find("has been created") == std::string::npos);
        QVERIFY(!exists(unwritable));
    }

    void theAutoForwardSwitchIsKeptBetweenSessions() {
        GuiFixture fixture;
        openOnPageBuilder(fixture, siteWithKeywords());
        auto* box = fixture.find<QCheckBox>("forwardcheck");
        QVERIFY(!box->isChecked());
        QCOMPARE(box->text(), QString("Auto-Forward to Home Page"));
        // Ticking the box sets pbForward, which closing stores and the next window loads back into
        // the box.
        QTest::mouseClick(box, Qt::LeftButton);
        fixture.closeWindow();
        fixture.openWindow();
        QVERIFY(fixture.find<QCheckBox>("forwardcheck")->isChecked());
        QVERIFY(fixture.window().state().settings.pbForward);
    }
};

// QTEST_MAIN builds the QApplication the widgets need and runs each slot in turn.
QTEST_MAIN(PageBuilderPageTest)
#include "page_builder_page_test.moc"
