// A drop-down whose value is chosen from its list or set by the program: typed characters
// are discarded. Its text may also be one that is not in the list (a placeholder).
#pragma once

#include <QComboBox>

namespace veltrop::gui {

class ChoiceComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit ChoiceComboBox(QWidget* parent = nullptr);
    // Replaces the list's entries, keeping the text shown.
    void setChoices(const QStringList& choices);
};

} // namespace veltrop::gui
