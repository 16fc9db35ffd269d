// A combo box whose list is always open: an edit field above a list. Choosing an entry
// of the list puts it into the edit field; the edit field's text is the box's value,
// whatever the list shows.
#pragma once

#include <QWidget>

#include <string>
#include <vector>

class QLineEdit;
class QListWidget;

namespace veltrop::gui {

class SimpleComboBox : public QWidget {
    Q_OBJECT
public:
    explicit SimpleComboBox(QWidget* parent = nullptr);

    QString text() const;
    // Replaces the list's entries; the edit field keeps its text.
    void setItems(const std::vector<std::string>& items);
    void setHint(const QString& hint);

    QLineEdit* editField() const { return editField_; }
    QListWidget* list() const { return list_; }

private slots:
    void takeEntry(int row);

private:
    QLineEdit* editField_;
    QListWidget* list_;
};

} // namespace veltrop::gui
