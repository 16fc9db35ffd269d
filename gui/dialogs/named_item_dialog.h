// The "save or load a named thing" dialog shared by site profiles, engine lists and batch
// lists: a label, a name field above the list of saved names, and "Cancel" and "OK" (plus
// "Delete" for the load dialogs). Choosing an entry puts it into the name field; a
// double-click acts as "OK" where the kind asks for it; "Delete" acts on the selected entry
// and keeps the dialog open with the list read again and the name field empty.
//
// The caller runs the dialog through the ModalRunner and, on Accepted, acts on name(); or
// it sets an OK action, which acts on the name and says whether the dialog may close.
#pragma once

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace veltrop::gui {

struct NamedItemDialogKind {
    QString objectName; // "Tsitesave", "Tsiteload", "Tsaveeng", …
    QString caption;
    QString label;
    int helpContext = 0;
    bool hasDelete = false;
    bool doubleClickAccepts = false;
};

class NamedItemDialog : public QDialog {
    Q_OBJECT
public:
    using NameSource = std::function<std::vector<std::string>()>;
    using DeleteAction = std::function<void(const std::string& name)>;
    // True: the dialog closes (Accepted); false: it stays open (after a message).
    using OkAction = std::function<bool(const std::string& name)>;

    // names gives the saved names (read when the dialog opens and after each Delete);
    // deleteName is what "Delete" does to the selected name.
    NamedItemDialog(const NamedItemDialogKind& kind, NameSource names, DeleteAction deleteName = {},
                    QWidget* parent = nullptr);

    void setOkAction(OkAction action) { okAction_ = std::move(action); }

    // The name field's text.
    std::string name() const;

    QLineEdit* nameField() const { return nameField_; }
    QListWidget* nameList() const { return nameList_; }

private slots:
    void takeChosenEntry();
    void acceptOnDoubleClick(QListWidgetItem* item);
    void deleteSelectedName();
    void acceptName();

private:
    void fillNameList();

    NameSource names_;
    DeleteAction deleteName_;
    OkAction okAction_;
    bool doubleClickAccepts_;
    QLabel* label_;
    QLineEdit* nameField_;
    QListWidget* nameList_;
    QPushButton* deleteButton_ = nullptr;
    QPushButton* cancelButton_;
    QPushButton* okButton_;
};

// The kinds of the six dialogs.
NamedItemDialogKind saveProfileKind();
NamedItemDialogKind loadProfileKind();
NamedItemDialogKind saveEngineListKind();
NamedItemDialogKind loadEngineListKind();
NamedItemDialogKind saveBatchListKind();
NamedItemDialogKind loadBatchListKind();

} // namespace veltrop::gui
