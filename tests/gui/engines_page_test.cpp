// The Engines page as the user meets it: the two lists, moving engines by button,
// double-click and drag and drop, the engine list dialogs, Select All and Major Engines.
#include "gui/widgets/engine_list_box.h"
#include "tests/gui/gui_fixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <memory>

using veltrop::gui::EngineListBox;
using veltrop::gui::test::entriesOf;
using veltrop::gui::test::GuiFixture;
using veltrop::test::readBytes;
using veltrop::test::writeBytes;

namespace {

// Converts names from the app state into a QStringList so they can be compared with list widget
// entries.
QStringList toQt(const std::vector<std::string>& names) {
    QStringList out;
    for (const std::string& name : names)
        out << QString::fromStdString(name);
    return out;
}

// Returns the viewport position of the centre of the first exact match, or (-1, -1) when there is
// none. It scrolls to the item first so the rectangle lies inside the visible viewport.
QPoint centreOf(QListWidget* list, const QString& text) {
    const auto found = list->findItems(text, Qt::MatchExactly);
    if (found.isEmpty())
        return {-1, -1};
    list->scrollToItem(found.front());
    return list->visualItemRect(found.front()).center();
}

// Clicks an entry as the user would; Ctrl adds to the selection in an extended-selection list. On
// a missing entry, QVERIFY2 records the failure with the entry's text and leaves this helper.
void clickEntry(QListWidget* list, const QString& text,
                Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const QPoint at = centreOf(list, text);
    QVERIFY2(at.x() >= 0, qPrintable(text));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, at);
}

void doubleClickEntry(QListWidget* list, const QString& text) {
    const QPoint at = centreOf(list, text);
    QVERIFY2(at.x() >= 0, qPrintable(text));
    // A double-click as the mouse makes it: a click, then the second press that the
    // system reports as a double-click.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    // The second press is sent as mouseDClick, because that is how the list receives a
    // double-click.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

// What the user's drag from source does over target at the point: whether target takes
// the drag (enter and move), and whether it takes the drop.
struct DragResult {
    // Whether the target accepted the drag-enter event.
    bool enterAccepted = false;
    bool dropAccepted = false;
    // The target's outlined row after the move event; -1 when no row is outlined.
    int outlinedWhileOver = -1;
};

// Sends enter, move and drop straight to the target's viewport. This avoids QDrag::exec, which
// runs its own event loop until a real button release.
DragResult dragAndDrop(EngineListBox* source, EngineListBox* target, QPoint at) {
    // dragData carries the source's current selection; the unique_ptr owns it while the three
    // events borrow it.
    const std::unique_ptr<QMimeData> data(source->dragData());
    DragResult result;
    QDragEnterEvent enter(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target->viewport(), &enter);
    result.enterAccepted = enter.isAccepted();
    QDragMoveEvent move(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target->viewport(), &move);
    // Read between move and drop, because after the drop the outline is gone again.
    result.outlinedWhileOver = target->outlinedRow();
    QDropEvent drop(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target->viewport(), &drop);
    result.dropAccepted = drop.isAccepted();
    return result;
}

// An index in no particular order and letter case, and a custom engine named like one of
// the index's.
void writeSmallCatalogue(GuiFixture& fixture) {
    // Six names, unsorted and in mixed letter case.
    writeBytes(fixture.file("data/sites.vlx"),
               "Yahoo\r\nexcite\r\nAlta Vista\r\nLycos\r\nbluefern\r\nHotBot\r\n");
    // "Lycos" repeats an index name, so the Available list shows it twice.
    writeBytes(fixture.file("data/custeng.vlx"), "Lycos\r\nMy Engine\r\n");
}

// The expected Available list: the index plus the custom engines, sorted without regard to case,
// with both Lycos entries kept.
const QStringList kSmallCatalogue = {"Alta Vista", "bluefern", "excite",    "HotBot",
                                     "Lycos",      "Lycos",    "My Engine", "Yahoo"};

} // namespace

// Qt Test cases for the Engines page. Each slot builds its own GuiFixture and catalogue, so no
// test depends on another.
class EnginesPageTest : public QObject {
    Q_OBJECT

    struct Page {
        // The widgets are found by object name: ListBox1 is Available Engines and ListBox2 is
        // Engines to Submit.
        EngineListBox* available;
        EngineListBox* toSubmit;
        QLabel* availableHeading;
        QLabel* toSubmitHeading;
    };

    // Switches to the Engines page before looking the widgets up, so tests act on the page as
    // shown.
    static Page openOnEngines(GuiFixture& fixture) {
        auto& window = fixture.openWindow();
        window.switchTo(veltrop::Page::Engines);
        return {fixture.find<EngineListBox>("ListBox1"), fixture.find<EngineListBox>("ListBox2"),
                fixture.find<QLabel>("availableHeading"), fixture.find<QLabel>("toSubmitHeading")};
    }
    static void press(GuiFixture& fixture, const QString& button) {
        auto* widget = fixture.find<QPushButton>(button);
        QVERIFY2(widget != nullptr, qPrintable(button));
        QTest::mouseClick(widget, Qt::LeftButton);
    }
    // The run list comes from the app state rather than a widget, which lets tests check that the
    // state and the list agree.
    static QStringList runList(GuiFixture& fixture) {
        return toQt(fixture.window().state().engines.runList);
    }

private slots:
    void listsAreSortedWithoutRegardToCaseAndKeepDuplicates() {
        GuiFixture fixture;
        writeSmallCatalogue(fixture);
        const Page page = openOnEngines(fixture);
        QCOMPARE(entriesOf(page.available), kSmallCatalogue);
        QVERIFY(page.toSubmit->count() == 0);
        // Available allows several entries to be selected with Ctrl or Shift; Engines to Submit
        // allows only one.
        QCOMPARE(page.available->selectionMode(), QAbstractItemView::ExtendedSelection);
        QCOMPARE(page.toSubmit->selectionMode(), QAbstractItemView::SingleSelection);
        // The heading shows no count until something is moved.
        QCOMPARE(page.toSubmitHeading->text(), QString("Engines to Submit"));
        QCOMPARE(page.available->toolTip(),
                 QString("Listing of all Available Engines and Directories."));
    }

    void clicksCountTheSelectionAndTheTabBarTheEntries() {
        GuiFixture fixture;
        writeSmallCatalogue(fixture);
        const Page page = openOnEngines(fixture);
        clickEntry(page.available, "excite");
        // The total of 8 counts both Lycos entries.
        QCOMPARE(page.availableHeading->text(), QString("1 of 8 items are selected"));
        clickEntry(page.available, "Yahoo", Qt::ControlModifier);
        clickEntry(page.available, "Alta Vista", Qt::ControlModifier);
        QCOMPARE(page.availableHeading->text(), QString("3 of 8 items are selected"));

        // The focus comes back to the tab bar from the list.
        page.available->setFocus();
        // Focus goes into the list and then to the tab bar; leaving the list switches the heading
        // back to the total.
        fixture.window().pageControl()->tabBar()->setFocus();
        // Lets the focus events be delivered before the heading is read.
        QApplication::processEvents();
        QCOMPARE(page.availableHeading->text(), QString("8 Search Engines Available"));
    }

    void moveSelectedAddsEachNameOnceSortedAndCopiesTheRunList() {
        GuiFixture fixture;
        writeSmallCatalogue(fixture);
        const Page page = openOnEngines(fixture);
        clickEntry(page.available, "Yahoo");
        clickEntry(page.available, "excite", Qt::ControlModifier);
        press(fixture, "Button1");
        QCOMPARE(entriesOf(page.toSubmit), (QStringList{"excite", "Yahoo"}));
        QCOMPARE(page.toSubmitHeading->text(), QString("2 Engines to be submitted"));
        QCOMPARE(runList(fixture), (QStringList{"excite", "Yahoo"}));

        // The same selection again, and then both copies of a duplicate: nothing twice.
        press(fixture, "Button1");
        clickEntry(page.available, "Lycos");
        // The click makes the first Lycos current. The next row is the second Lycos, which is
        // selected as well without clearing the first.
        page.available->item(page.available->row(page.available->currentItem()) + 1)
            ->setSelected(true);
        QCOMPARE(page.available->selectedItems().size(), 2);
        press(fixture, "Button1");
        // Choosing both copies of Lycos puts the name in the list once.
        QCOMPARE(entriesOf(page.toSubmit), (QStringList{"excite", "Lycos", "Yahoo"}));
        QCOMPARE(runList(fixture), entriesOf(page.toSubmit));
    }

    void doubleClicksMoveAndRemove() {
        GuiFixture fixture;
        writeSmallCatalogue(fixture);
        const Page page = openOnEngines(fixture);
        // Each double-click moves one engine, and the list stays sorted whatever the order of the
        // clicks.
        doubleClickEntry(page.available, "HotBot");
        doubleClickEntry(page.available, "Alta Vista");
        QCOMPARE(entriesOf(page.toSubmit), (QStringList{"Alta Vista", "HotBot"}));
        QCOMPARE(page.toSubmitHeading->text(), QString("2 Engines to be submitted"));

        // A double-click in Engines to Submit removes the entry there, while Available keeps every
        // entry, as the last check shows.
        doubleClickEntry(page.toSubmit, "Alta Vista");
        QCOMPARE(entriesOf(page.toSubmit), QStringList{"HotBot"});
        QCOMPARE(runList(fixture), QStringList{"HotBot"});
        // The count is not made singular, so one engine still reads "1 Engines".
        QCOMPARE(page.toSubmitHeading->text(), QString("1 Engines to be submitted"));
        QCOMPARE(entriesOf(page.available), kSmallCatalogue);
    }

    void dragAndDropMovesBetweenTheListsAndNeverWithinOne() {
        GuiFixture fixture;
        writeSmallCatalogue(fixture);
        const Page page = openOnEngines(fixture);
        clickEntry(page.available, "bluefern");
        clickEntry(page.available, "Yahoo", Qt::ControlModifier);

        // Dropped on the Engines to Submit list: every selected engine moves.
        DragResult result = dragAndDrop(page.available, page.toSubmit, QPoint(20, 20));
        QVERIFY(result.enterAccepted);
        QVERIFY(result.dropAccepted);
        QCOMPARE(result.outlinedWhileOver, -1);
        QCOMPARE(entriesOf(page.toSubmit), (QStringList{"bluefern", "Yahoo"}));
        QCOMPARE(runList(fixture), (QStringList{"bluefern", "Yahoo"}));

        // A list refuses what comes from itself.
        result = dragAndDrop(page.available, page.available, centreOf(page.available, "HotBot"));
        QVERIFY(!result.enterAccepted);
        QVERIFY(!result.dropAccepted);
        QCOMPARE(result.outlinedWhileOver, -1);
        clickEntry(page.toSubmit, "Yahoo");
        // Yahoo is the current entry; dropping it on its own list over bluefern changes neither
        // the order nor the contents.
        result = dragAndDrop(page.toSubmit, page.toSubmit, centreOf(page.toSubmit, "bluefern"));
        QVERIFY(!result.dropAccepted);
        QCOMPARE(entriesOf(page.toSubmit), (QStringList{"bluefern", "Yahoo"}));

        // Dropped on the Available Engines list, the current engine to submit goes from
        // both lists; the available entry under the pointer was outlined on the way.
        const QPoint overHotBot = centreOf(page.available, "HotBot");
        // What moves is the current engine to submit, Yahoo. The drop removes it without adding
        // anything to Available.
        result = dragAndDrop(page.toSubmit, page.available, overHotBot);
        QVERIFY(result.enterAccepted);
        QVERIFY(result.dropAccepted);
        // While over the list, HotBot's row is outlined: index 3 in the sorted catalogue.
        QCOMPARE(result.outlinedWhileOver, kSmallCatalogue.indexOf("HotBot"));
        QCOMPARE(page.available->outlinedRow(), -1);
        QCOMPARE(entriesOf(page.toSubmit), QStringList{"bluefern"});
        QCOMPARE(runList(fixture), QStringList{"bluefern"});
        QCOMPARE(page.toSubmitHeading->text(), QString("1 Engines to be submitted"));
        QCOMPARE(entriesOf(page.available), kSmallCatalogue);
    }

    void dropOfSomethingElseIsRefused() {
        GuiFixture fixture;
        const Page page = openOnEngines(fixture);
        // Plain text names an engine but is not the lists' own drag format, so it must be refused.
        QMimeData text;
        text.setText("Yahoo");
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(page.toSubmit->viewport(), &enter);
        QVERIFY(!enter.isAccepted());
        QDropEvent drop(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(page.toSubmit->viewport(), &drop);
        // The drop was ignored, and the list stays empty.
        QVERIFY(page.toSubmit->count() == 0);
    }

    void selectAllShowsTheSubmitPageWithItsCounter() {
        GuiFixture fixture;
        writeSmallCatalogue(fixture);
        const Page page = openOnEngines(fixture);
        // Button2 copies all 8 entries, sets the run counter to 8, and switches to the Submit
        // page.
        press(fixture, "Button2");
        QCOMPARE(fixture.window().pageControl()->currentIndex(),
                 static_cast<int>(veltrop::Page::Submit));
        const auto& engines = fixture.window().state().engines;
        QCOMPARE(engines.runCounter, std::size_t(8));
        QCOMPARE(engines.runHeading, std::string("Engines to Submit:"));
        QCOMPARE(entriesOf(page.toSubmit), kSmallCatalogue);
        QCOMPARE(runList(fixture), kSmallCatalogue);
        QCOMPARE(page.toSubmitHeading->text(), QString("8 Engines to be submitted"));
    }

    void majorEnginesReplaceTheChoiceAndStayOnThePage() {
        GuiFixture fixture;
        writeSmallCatalogue(fixture);
        const Page page = openOnEngines(fixture);
        doubleClickEntry(page.available, "My Engine");
        // BitBtn5 replaces the choice, so the My Engine moved just before is gone.
        press(fixture, "BitBtn5");
        // The nine major engines and the global IndexNow endpoint.
        const QStringList major = {"Alta Vista", "AOL NetFind", "Excite", "HotBot",
                                   "IndexNow",   "Infoseek",    "Lycos",  "Veltrop Search",
                                   "Webcrawler", "Yahoo"};
        // Shown sorted without regard to case, not in the kMajorEngines order.
        QCOMPARE(entriesOf(page.toSubmit), major);
        QCOMPARE(runList(fixture), major);
        QCOMPARE(page.toSubmitHeading->text(), QString("10 Engines to be submitted"));
        QCOMPARE(fixture.window().state().engines.runCounter, std::size_t(10));
        // Unlike Select All, the Major Engines button leaves the Engines page in view.
        QCOMPARE(fixture.window().pageControl()->currentIndex(),
                 static_cast<int>(veltrop::Page::Engines));

        // Clear All empties both the list and the run list, and the heading shows 0.
        press(fixture, "Button3");
        QVERIFY(page.toSubmit->count() == 0);
        QVERIFY(runList(fixture).isEmpty());
        QCOMPARE(page.toSubmitHeading->text(), QString("0 Engines to be submitted"));
    }

    // Each row names a button by object name and gives its expected caption and tooltip. Qt Test
    // runs the test function once for each row.
    void buttonsCarryTheirCaptionsAndHints_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("hint");
        QTest::newRow("save") << "saveButton"
                              << "Save"
                              << "After you have selected engines you wish to submit to, move "
                                 "them to the Engines to submit list and click here to save that "
                                 "engine list for future use.";
        QTest::newRow("load") << "loadButton"
                              << "Load"
                              << "Load an engine list you have preciously saved.";
        QTest::newRow("move") << "Button1"
                              << "Move Selected"
                              << "Moves selected Available engines to the Engines to submit "
                                 "window'.";
        QTest::newRow("all") << "Button2"
                             << "Select All Engines"
                             << "Selects ALL available engines";
        QTest::newRow("major") << "BitBtn5"
                               << "Major Engines"
                               << "Selects only major engines";
        QTest::newRow("clear") << "Button3"
                               << "Clear All"
                               << "Clears Engines to submit window.";
    }
    void buttonsCarryTheirCaptionsAndHints() {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QString, hint);
        GuiFixture fixture;
        openOnEngines(fixture);
        auto* button = fixture.find<QPushButton>(name);
        QVERIFY(button != nullptr);
        QCOMPARE(button->text(), caption);
        QCOMPARE(button->toolTip(), hint);
    }

    void saveLoadAndDeleteAnEngineList() {
        GuiFixture fixture;
        writeSmallCatalogue(fixture);
        const Page page = openOnEngines(fixture);

        // With nothing chosen and nothing saved, both buttons only record a message and no dialog
        // opens.
        press(fixture, "saveButton");
        press(fixture, "loadButton");
        QCOMPARE(fixture.platform.messages,
                 (std::vector<std::string>{
                     "You must select engines and move them to the engines to submit list "
                     "before saving.  Whichever engines are in the Engines to Submit list will "
                     "be saved.",
                     "You cannot load an Engine List until you save one."}));
        QVERIFY(fixture.modals.opened.isEmpty());

        doubleClickEntry(page.available, "Yahoo");
        doubleClickEntry(page.available, "excite");
        QStringList offered;
        // The answer is queued for the dialog that the next press opens. It records the names
        // offered, types a name, and presses OK.
        fixture.answerNextDialog([&](QDialog& dialog) {
            offered = entriesOf(dialog.findChild<QListWidget*>("nameList"));
            dialog.findChild<QLineEdit*>("nameField")->setText("Mine");
            GuiFixture::click(dialog, "okButton");
        });
        press(fixture, "saveButton");
        // The save dialog's object name is "Tsaveeng".
        QCOMPARE(fixture.modals.opened, QStringList{"Tsaveeng"});
        QVERIFY(offered.isEmpty());
        // The file holds the choice sorted, each name ending in CRLF.
        QCOMPARE(readBytes(fixture.file("sites/Mine.vlx")), std::string("excite\r\nYahoo\r\n"));
        QCOMPARE(readBytes(fixture.file("sites/englist.vlx")), std::string("Mine\r\n"));

        // Loaded back after the choice was cleared; the dialog offers the saved names.
        press(fixture, "Button3");
        fixture.answerNextDialog([&](QDialog& dialog) {
            offered = entriesOf(dialog.findChild<QListWidget*>("nameList"));
            // Picks the first offered name instead of typing one.
            dialog.findChild<QListWidget*>("nameList")->setCurrentRow(0);
            GuiFixture::click(dialog, "okButton");
        });
        press(fixture, "loadButton");
        QCOMPARE(offered, QStringList{"Mine"});
        QCOMPARE(entriesOf(page.toSubmit), (QStringList{"excite", "Yahoo"}));
        QCOMPARE(runList(fixture), (QStringList{"excite", "Yahoo"}));
        QCOMPARE(page.toSubmitHeading->text(), QString("2 Engines to be submitted"));

        // Delete keeps the dialog open with the name gone and the file removed; a name
        // typed afterwards is reported and changes nothing.
        QStringList afterDelete;
        bool stillOpen = false;
        fixture.answerNextDialog([&](QDialog& dialog) {
            auto* names = dialog.findChild<QListWidget*>("nameList");
            names->setCurrentRow(0);
            GuiFixture::click(dialog, "deleteButton");
            afterDelete = entriesOf(names);
            // After Delete, the result is still not Accepted, so the dialog has not closed.
            stillOpen = dialog.result() != QDialog::Accepted;
            // Typing the deleted name and pressing OK records the "no list" message and leaves the
            // choice unchanged.
            dialog.findChild<QLineEdit*>("nameField")->setText("Mine");
            GuiFixture::click(dialog, "okButton");
        });
        press(fixture, "loadButton");
        QVERIFY(stillOpen);
        QVERIFY(afterDelete.isEmpty());
        QVERIFY(!veltrop::test::exists(fixture.file("sites/Mine.vlx")));
        // englist.vlx remains but is empty once its only name is gone.
        QCOMPARE(readBytes(fixture.file("sites/englist.vlx")), std::string());
        QCOMPARE(fixture.platform.messages.back(),
                 std::string("There is no engine list by that name"));
        QCOMPARE(entriesOf(page.toSubmit), (QStringList{"excite", "Yahoo"}));
        // Every queued answer was used, so each press opened exactly one dialog.
        QVERIFY(fixture.modals.unanswered.isEmpty());
    }

    void savingUnderAnExistingNameReplacesTheList() {
        GuiFixture fixture;
        writeSmallCatalogue(fixture);
        const Page page = openOnEngines(fixture);
        // Queues an answer that types the name and presses OK, then presses Save so that the
        // dialog opens and takes the answer.
        const auto saveAs = [&](const QString& name) {
            fixture.answerNextDialog([name](QDialog& dialog) {
                dialog.findChild<QLineEdit*>("nameField")->setText(name);
                GuiFixture::click(dialog, "okButton");
            });
            press(fixture, "saveButton");
        };
        doubleClickEntry(page.available, "HotBot");
        saveAs("Mine");
        saveAs("Other");
        doubleClickEntry(page.available, "Alta Vista");
        // The second save under "Mine" stores HotBot plus Alta Vista in place of the old file, and
        // englist.vlx keeps "Mine" once, in first place.
        saveAs("Mine");
        QCOMPARE(readBytes(fixture.file("sites/Mine.vlx")),
                 std::string("Alta Vista\r\nHotBot\r\n"));
        QCOMPARE(readBytes(fixture.file("sites/englist.vlx")), std::string("Mine\r\nOther\r\n"));
    }

    void aNameThatWouldLeaveTheSitesFolderIsRefusedAndTheDialogStaysOpen() {
        GuiFixture fixture;
        writeSmallCatalogue(fixture);
        const Page page = openOnEngines(fixture);
        doubleClickEntry(page.available, "HotBot");
        int resultAfterRefusal = -1;
        fixture.answerNextDialog([&](QDialog& dialog) {
            // This name would lead one folder up from sites/, to escape.vlx in the app folder.
            dialog.findChild<QLineEdit*>("nameField")->setText("../escape");
            GuiFixture::click(dialog, "okButton");
            // Read right after OK: still Rejected, the default result, so the dialog was not
            // accepted. Cancel then closes it.
            resultAfterRefusal = dialog.result();
            GuiFixture::click(dialog, "cancelButton");
        });
        press(fixture, "saveButton");
        QCOMPARE(resultAfterRefusal, int(QDialog::Rejected));
        // The single message is the refusal of the name.
        QCOMPARE(fixture.platform.messages.size(), std::size_t(1));
        QVERIFY(!veltrop::test::exists(fixture.file("escape.vlx")));
        // The refusal writes nothing, not even englist.vlx.
        QVERIFY(!veltrop::test::exists(fixture.file("sites/englist.vlx")));
    }
};

QTEST_MAIN(EnginesPageTest)
#include "engines_page_test.moc"
