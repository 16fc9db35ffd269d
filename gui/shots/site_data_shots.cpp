/*
 * Registers screenshot scenes for the Site Data page: one shows the page with every field cleared,
 * and two open the profile save and load dialogs with the second saved name selected.
 */
#include "core/site/profile_store.h"
#include "gui/app/main_window.h"
#include "gui/dialogs/named_item_dialog.h"
#include "gui/shots/shots.h"

#include <QListWidget>

namespace veltrop::gui {

namespace {

std::unique_ptr<QWidget> profileDialog(MainWindow& window, const NamedItemDialogKind& kind) {
    // The directory is copied into the lambda, so the dialog can list names later without holding
    // on to the window.
    const AppDir dir = window.state().dir;
    auto dialog = std::make_unique<NamedItemDialog>(kind, [dir] { return profileNames(dir); });
    dialog->nameList()->setCurrentRow(1);
    return dialog;
}

} // namespace

void addSiteDataShots(ShotList& shots) {
    shots.add("site-data-cleared", [](MainWindow& window) -> std::unique_ptr<QWidget> {
        window.switchTo(Page::SiteData);
        window.state().site.clearAllFields();
        window.page(Page::SiteData)->showState();
        return nullptr;
    });
    shots.add("dialog-Tsitesave",
              [](MainWindow& window) { return profileDialog(window, saveProfileKind()); });
    shots.add("dialog-Tsiteload",
              [](MainWindow& window) { return profileDialog(window, loadProfileKind()); });
}

} // namespace veltrop::gui
