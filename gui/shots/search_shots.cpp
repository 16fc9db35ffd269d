/*
 * Registers two states of the Search page: a saved address picked from the list with one engine's
 * radio button clicked, and typed keywords with another engine chosen. Both find their widgets by
 * object name and skip any that are missing.
 */
#include "gui/app/main_window.h"
#include "gui/shots/shots.h"
#include "gui/widgets/simple_combo_box.h"

#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>

#include <memory>

namespace veltrop::gui {

void addSearchShots(ShotList& shots) {
    // A saved address chosen from the list, to be looked up at Alta Vista.
    shots.add("search-address-chosen", [](MainWindow& window) -> std::unique_ptr<QWidget> {
        window.switchTo(Page::Search);
        if (auto* engine = window.findChild<QRadioButton*>(QStringLiteral("avradio")))
            engine->click();
        if (auto* search = window.findChild<SimpleComboBox*>(QStringLiteral("search")))
            search->list()->setCurrentRow(1);
        return nullptr;
    });
    // Keywords typed.
    shots.add("search-keywords", [](MainWindow& window) -> std::unique_ptr<QWidget> {
        window.switchTo(Page::Search);
        if (auto* engine = window.findChild<QRadioButton*>(QStringLiteral("yahooradio")))
            engine->click();
        if (auto* search = window.findChild<SimpleComboBox*>(QStringLiteral("search"))) {
            // Clears the row the address shot selected on the same shared window, so the typed
            // text is all that shows as chosen.
            search->list()->clearSelection();
            search->editField()->setText(QStringLiteral("harbour bed and breakfast"));
        }
        return nullptr;
    });
}

} // namespace veltrop::gui
