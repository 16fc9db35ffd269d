/*
 * Gives the whole application the Fusion style, when Qt can create it, and one 9-point sans-serif
 * font.
 */
#include "gui/app/program_look.h"

#include <QApplication>
#include <QFont>
#include <QStyleFactory>

namespace veltrop::gui {

void applyProgramLook() {
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    QFont font(QStringLiteral("DejaVu Sans"), 9);
    font.setStyleHint(QFont::SansSerif);
    QApplication::setFont(font);
}

} // namespace veltrop::gui
