#include "gui/widgets/choice_combo_box.h"

#include <QLineEdit>

namespace veltrop::gui {

ChoiceComboBox::ChoiceComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    // Read-only: every typed character is dropped, while choosing from the list and the
    // program still set the text.
    lineEdit()->setReadOnly(true);
}

void ChoiceComboBox::setChoices(const QStringList& choices) {
    const QString text = currentText();
    const QSignalBlocker blocker(this);
    clear();
    addItems(choices);
    setCurrentIndex(-1);
    setEditText(text);
}

} // namespace veltrop::gui
