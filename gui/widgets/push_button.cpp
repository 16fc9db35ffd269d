/*
 * Creates a button owned by its parent, with autoDefault off, so that focusing it in a dialog
 * never makes it the default button.
 */
#include "gui/widgets/push_button.h"

#include <QPushButton>

namespace veltrop::gui {

QPushButton* namedButton(QWidget* parent, const QString& text, const char* objectName) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setAutoDefault(false);
    return button;
}

} // namespace veltrop::gui
