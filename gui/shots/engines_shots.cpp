/*
 * Registers the Engines page's screenshots: a hand-made selection moved across, a button press, a
 * drag hovering over the available list, and the save and load name dialogs. Helpers find widgets
 * by object name and click buttons the way a user would. All shots run in registration order on
 * one shared main window, so each sees what earlier ones left: the drag shot repeats the selection
 * itself, and the load-dialog shot sends a drag-leave to clear the outline the drag shot left on
 * the list.
 */
#include "core/engines/engine_lists.h"
#include "gui/app/main_window.h"
#include "gui/dialogs/named_item_dialog.h"
#include "gui/shots/shots.h"
#include "gui/widgets/engine_list_box.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>

#include <memory>

namespace veltrop::gui {

namespace {

// Looks up a list box by its object name anywhere under the window.
EngineListBox* engineList(MainWindow& window, const char* name) {
    return window.findChild<EngineListBox*>(QString::fromLatin1(name));
}

// Clicks the named button when it exists; a missing one is skipped, so the shot still renders.
void press(MainWindow& window, const char* button) {
    if (auto* widget = window.findChild<QPushButton*>(QString::fromLatin1(button)))
        widget->click();
}

// Engines chosen by hand (several selected at once, then moved) and the selection heading.
void chooseSomeEngines(MainWindow& window) {
    window.switchTo(Page::Engines);
    press(window, "Button3");
    EngineListBox* available = engineList(window, "ListBox1");
    available->clearSelection();
    // Rows 0, 2, 5 and 8 give a scattered multiple selection; rows past the end are skipped, so a
    // list of 6 entries gets only 0, 2 and 5.
    for (int row : {0, 2, 5, 8})
        if (row < available->count())
            available->item(row)->setSelected(true);
    press(window, "Button1");
}

} // namespace

void addEnginesShots(ShotList& shots) {
    shots.add("engines-chosen", [](MainWindow& window) -> std::unique_ptr<QWidget> {
        chooseSomeEngines(window);
        return nullptr;
    });
    shots.add("engines-major", [](MainWindow& window) -> std::unique_ptr<QWidget> {
        window.switchTo(Page::Engines);
        press(window, "BitBtn5");
        return nullptr;
    });
    // An engine to submit dragged over the Available Engines list: the entry under the
    // pointer is outlined.
    shots.add("engines-dragging", [](MainWindow& window) -> std::unique_ptr<QWidget> {
        // Repeats the selection so the to-submit list has an entry at row 0 to drag.
        chooseSomeEngines(window);
        EngineListBox* available = engineList(window, "ListBox1");
        EngineListBox* toSubmit = engineList(window, "ListBox2");
        toSubmit->setCurrentRow(0);
        // The drag data is held by unique_ptr and deleted when the lambda returns; the events
        // below are sent synchronously, so they only use it while it lives.
        const std::unique_ptr<QMimeData> data(toSubmit->dragData());
        // The pointer sits at the centre of row 3's rectangle; enter is sent before move, as in a
        // real drag, and both go to the viewport, where the view handles drag events.
        const QPoint over = available->visualItemRect(available->item(3)).center();
        QDragEnterEvent enter(over, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(available->viewport(), &enter);
        QDragMoveEvent move(over, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(available->viewport(), &move);
        return nullptr;
    });
    shots.add("engines-save-dialog", [](MainWindow& window) -> std::unique_ptr<QWidget> {
        auto dialog = std::make_unique<NamedItemDialog>(
            saveEngineListKind(), [&window] { return engineListNames(window.state().dir); });
        dialog->nameField()->setText(QStringLiteral("Travel directories"));
        return dialog;
    });
    shots.add("engines-load-dialog", [](MainWindow& window) -> std::unique_ptr<QWidget> {
        // The outline of the dragging shot goes when the drag leaves.
        EngineListBox* available = engineList(window, "ListBox1");
        // Goes to the same viewport that received the enter and move events in engines-dragging.
        QDragLeaveEvent leave;
        QApplication::sendEvent(available->viewport(), &leave);
        auto dialog = std::make_unique<NamedItemDialog>(
            loadEngineListKind(), [&window] { return engineListNames(window.state().dir); },
            [](const std::string&) {});
        // Selects the second name so the shot shows a highlighted entry.
        dialog->nameList()->setCurrentRow(1);
        return dialog;
    });
}

} // namespace veltrop::gui
