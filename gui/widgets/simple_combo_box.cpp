/*
 * An always-open combo box: an edit field stacked over a list, where picking a list row copies
 * that row's text into the edit field, and the edit field holds the value. Both the list's
 * current-row change and a click on an item lead to takeEntry. Clicking the row that is already
 * current therefore still copies it back after the user has edited the field. setItems rebuilds
 * the list only when its entries differ, and it blocks the list's signals while doing so.
 */
#include "gui/widgets/simple_combo_box.h"

#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace veltrop::gui {

SimpleComboBox::SimpleComboBox(QWidget* parent) : QWidget(parent) {
    editField_ = new QLineEdit(this);
    editField_->setObjectName(QStringLiteral("edit"));
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("list"));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Focus given to the box goes on to the edit field.
    setFocusProxy(editField_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(editField_);
    // Stretch 1 gives the list all the extra height, while the edit field keeps its natural
    // height.
    layout->addWidget(list_, 1);

    connect(list_, &QListWidget::currentRowChanged, this, &SimpleComboBox::takeEntry);
    // currentRowChanged does not fire when the current row is clicked again, so this second
    // connection covers that case.
    connect(list_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { takeEntry(list_->row(item)); });
}

QString SimpleComboBox::text() const {
    return editField_->text();
}

void SimpleComboBox::setItems(const std::vector<std::string>& items) {
    // An identical list is left alone, so its current row and scroll position survive repeated
    // calls with the same entries.
    bool same = static_cast<std::size_t>(list_->count()) == items.size();
    for (int row = 0; same && row < list_->count(); ++row)
        same = list_->item(row)->text() ==
               QString::fromStdString(items[static_cast<std::size_t>(row)]);
    if (same)
        return;
    // With signals blocked, clearing and refilling the list cannot reach takeEntry and overwrite
    // the edit field.
    const QSignalBlocker quiet(list_);
    list_->clear();
    for (const std::string& item : items)
        list_->addItem(QString::fromStdString(item));
}

void SimpleComboBox::setHint(const QString& hint) {
    setToolTip(hint);
    editField_->setToolTip(hint);
    list_->setToolTip(hint);
}

void SimpleComboBox::takeEntry(int row) {
    // A row of -1 (no current row) and any row past the end are ignored.
    if (row >= 0 && row < list_->count())
        editField_->setText(list_->item(row)->text());
}

} // namespace veltrop::gui
