#include "gui/app/main_window.h"
#include "gui/shots/shots.h"

#include <QCheckBox>
#include <QLineEdit>

#include <memory>

namespace veltrop::gui {

void addPageBuilderShots(ShotList& shots) {
    // Entered with the sample site, the home page and an image given, auto-forward on.
    shots.add("page-builder-filled", [](MainWindow& window) -> std::unique_ptr<QWidget> {
        window.switchTo(Page::PageBuilder);
        if (auto* home = window.findChild<QLineEdit*>(QStringLiteral("pburledit")))
            home->setText(QStringLiteral("http://www.example1.com/"));
        if (auto* image = window.findChild<QLineEdit*>(QStringLiteral("pnimage")))
            image->setText(QStringLiteral("harbour.jpg"));
        if (auto* forward = window.findChild<QCheckBox*>(QStringLiteral("forwardcheck")))
            forward->setChecked(true);
        return nullptr;
    });
}

} // namespace veltrop::gui
