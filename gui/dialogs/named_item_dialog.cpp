/*
 * One dialog class serves the save and load dialogs for site profiles, engine lists and batch
 * lists. A NamedItemDialogKind sets the object name, caption, label text, help context, whether a
 * double-click accepts, and whether a Delete button is made. The list comes from the names_
 * callback, which is called when the dialog is built and again after each delete. Selecting a row
 * copies its text into the name field, which name() returns. OK accepts only if okAction_ is unset
 * or returns true for that name.
 */
#include "gui/dialogs/named_item_dialog.h"

#include "gui/widgets/help_context.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace veltrop::gui {

NamedItemDialog::NamedItemDialog(const NamedItemDialogKind& kind, NameSource names,
                                 DeleteAction deleteName, QWidget* parent)
    : QDialog(parent), names_(std::move(names)), deleteName_(std::move(deleteName)),
      doubleClickAccepts_(kind.doubleClickAccepts) {
    // The same help context goes to the dialog, the name field and the list.
    setHelpContext(this, kind.helpContext);
    setObjectName(kind.objectName);
    setWindowTitle(kind.caption);
    // Title bar and close button only; with setFixedSize at the end, the dialog keeps 300 by 300.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    label_ = new QLabel(kind.label, this);
    label_->setObjectName(QStringLiteral("label"));
    label_->setWordWrap(true);
    nameField_ = new QLineEdit(this);
    nameField_->setObjectName(QStringLiteral("nameField"));
    nameList_ = new QListWidget(this);
    nameList_->setObjectName(QStringLiteral("nameList"));
    setHelpContext(nameField_, kind.helpContext);
    setHelpContext(nameList_, kind.helpContext);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    // Without hasDelete no Delete button is created or connected, so deleteSelectedName cannot be
    // reached from the dialog.
    if (kind.hasDelete) {
        deleteButton_ = new QPushButton(tr("Delete"), this);
        deleteButton_->setObjectName(QStringLiteral("deleteButton"));
        deleteButton_->setAutoDefault(false);
        buttons->addWidget(deleteButton_);
        connect(deleteButton_, &QPushButton::clicked, this, &NamedItemDialog::deleteSelectedName);
    }
    cancelButton_ = new QPushButton(tr("Cancel"), this);
    cancelButton_->setObjectName(QStringLiteral("cancelButton"));
    cancelButton_->setAutoDefault(false);
    okButton_ = new QPushButton(tr("OK"), this);
    okButton_->setObjectName(QStringLiteral("okButton"));
    // Delete and Cancel are kept from being auto-default, so Enter always goes to OK and so to
    // acceptName.
    okButton_->setDefault(true);
    buttons->addWidget(cancelButton_);
    buttons->addWidget(okButton_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label_);
    layout->addWidget(nameField_);
    layout->addWidget(nameList_);
    layout->addLayout(buttons);

    connect(okButton_, &QPushButton::clicked, this, &NamedItemDialog::acceptName);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
    connect(nameList_, &QListWidget::itemSelectionChanged, this, &NamedItemDialog::takeChosenEntry);
    connect(nameList_, &QListWidget::itemDoubleClicked, this,
            &NamedItemDialog::acceptOnDoubleClick);

    fillNameList();
    setFixedSize(300, 300);
}

std::string NamedItemDialog::name() const {
    return nameField_->text().toStdString();
}

// The list is cleared first so that each refill shows only what names_ returns now, with no rows
// left from earlier fills.
void NamedItemDialog::fillNameList() {
    nameList_->clear();
    for (const std::string& name : names_())
        nameList_->addItem(QString::fromStdString(name));
}

void NamedItemDialog::takeChosenEntry() {
    // A current item can exist with no selection; only a selected current row is copied, so text
    // typed into the field is not overwritten when the selection goes away.
    if (QListWidgetItem* item = nameList_->currentItem(); item != nullptr && item->isSelected())
        nameField_->setText(item->text());
}

void NamedItemDialog::acceptOnDoubleClick(QListWidgetItem* item) {
    // For kinds without double-click accept, a double-click does nothing more; the field has
    // already taken the text through the selection change.
    if (!doubleClickAccepts_ || item == nullptr)
        return;
    nameField_->setText(item->text());
    acceptName();
}

// An okAction_ that returns false keeps the dialog open with the name still in the field.
void NamedItemDialog::acceptName() {
    if (!okAction_ || okAction_(name()))
        accept();
}

// Only the first selected name is handed to deleteName_; with no selection or no delete action
// nothing happens.
void NamedItemDialog::deleteSelectedName() {
    const QList<QListWidgetItem*> selected = nameList_->selectedItems();
    if (selected.isEmpty() || !deleteName_)
        return;
    deleteName_(selected.front()->text().toStdString());
    fillNameList();
    // The deleted name must not stay behind for "OK".
    nameField_->clear();
}

// Each factory returns a new kind by value; the engine-list save kind and all the batch-list kinds
// use the same help context.
NamedItemDialogKind saveProfileKind() {
    return {QStringLiteral("Tsitesave"),
            QObject::tr("Save Site Profile"),
            QObject::tr("Enter a name for this site profile"),
            1014,
            false,
            true};
}
NamedItemDialogKind loadProfileKind() {
    return {QStringLiteral("Tsiteload"),
            QObject::tr("Load Site Profile"),
            QObject::tr("Please select a site to load:"),
            1013,
            true,
            true};
}
NamedItemDialogKind saveEngineListKind() {
    return {QStringLiteral("Tsaveeng"),
            QObject::tr("Save Engine List"),
            QObject::tr("Enter a name for the engine list you wish to save:"),
            3009,
            false,
            false};
}
NamedItemDialogKind loadEngineListKind() {
    return {QStringLiteral("Tloadeng"),
            QObject::tr("Load Engine List"),
            QObject::tr("Please select an engine list to load:"),
            3008,
            true,
            false};
}
NamedItemDialogKind saveBatchListKind() {
    return {QStringLiteral("Tsavebatch"),
            QObject::tr("Save Batch List"),
            QObject::tr("Please select a name for this batch list:"),
            3009,
            false,
            false};
}
NamedItemDialogKind loadBatchListKind() {
    return {QStringLiteral("Tloadbatch"),
            QObject::tr("Load Batch List"),
            QObject::tr("Please select a batch list to load:"),
            3009,
            true,
            true};
}

} // namespace veltrop::gui
