// One of the two engine lists of the Engines page. Entries are dragged from one list to
// the other: pressing the mouse button on an entry and moving the mouse starts the drag
// (pressing on one of several selected entries keeps them all selected); a list refuses a
// drop that comes from itself. The Available Engines list
// outlines the entry under the pointer while something it accepts is dragged over it.
//
// The drag carries only the list it came from; what a drop does (move the selected
// available engines, or remove the current engine to submit) is the page's business,
// announced by dropAccepted().
#pragma once

#include "core/engines/selection.h"

#include <QListWidget>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

class QMimeData;

namespace veltrop::gui {

class EngineListBox : public QListWidget {
    Q_OBJECT
public:
    EngineListBox(EngineListId list, bool outlinesDropTarget, QWidget* parent = nullptr);

    EngineListId list() const { return list_; }
    // What a drag from this list carries. The caller owns it (QDrag takes it over).
    QMimeData* dragData() const;
    // The row outlined while a drag hovers over the list; -1 when none is.
    int outlinedRow() const { return outlinedRow_; }

    // Shows the names. A list that already shows them is left as it is, its selection
    // included.
    void showNames(const std::vector<std::string>& names);
    // The selected rows, in list order.
    std::vector<std::size_t> selectedRows() const;
    // The current row, if there is one.
    std::optional<std::size_t> currentEntry() const;

signals:
    // A drop from the other list landed here.
    void dropAccepted();

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool acceptsDropOf(const QMimeData* mime) const;
    // Accepts the drag or drop as a move when it comes from the other list, refuses it
    // otherwise; true when accepted.
    bool answerDrag(QDropEvent* event);
    void outlineRow(int row);

    EngineListId list_;
    bool outlinesDropTarget_;
    int outlinedRow_ = -1;
};

} // namespace veltrop::gui
