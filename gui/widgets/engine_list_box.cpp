/*
 * Drag and drop between the two engine lists is done by hand. startDrag sends only a tag naming
 * the source list. Every drag event goes through answerDrag, which reads the tag and asks
 * acceptsDrop whether this list takes drops from that one. An accepted drop emits dropAccepted,
 * and outlinedRow_ is set while hovering and drawn by paintEvent over the normal painting.
 */
#include "gui/widgets/engine_list_box.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <QStringList>

namespace veltrop::gui {

namespace {

// A private format, so drags from other widgets or programs carry nothing this list accepts.
const QString kDragFormat = QStringLiteral("application/x-veltrop-engine-list");

QByteArray listTag(EngineListId list) {
    return list == EngineListId::Available ? QByteArrayLiteral("available")
                                           : QByteArrayLiteral("to-submit");
}

} // namespace

EngineListBox::EngineListBox(EngineListId list, bool outlinesDropTarget, QWidget* parent)
    : QListWidget(parent), list_(list), outlinesDropTarget_(outlinesDropTarget) {
    setDragEnabled(true);
    setAcceptDrops(true);
    // The built-in indicator is off; the list draws its own outline in paintEvent instead.
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    // Every entry is one line of the same font: the view need not measure each of them.
    setUniformItemSizes(true);
}

QMimeData* EngineListBox::dragData() const {
    auto* mime = new QMimeData;
    mime->setData(kDragFormat, listTag(list_));
    return mime;
}

void EngineListBox::showNames(const std::vector<std::string>& names) {
    // The rebuild is skipped when every row already holds the same name in the same order; a
    // single differing, missing or extra name rebuilds the whole list.
    bool same = static_cast<std::size_t>(count()) == names.size();
    for (int row = 0; same && row < count(); ++row)
        same = item(row)->text() == QString::fromStdString(names[static_cast<std::size_t>(row)]);
    if (same)
        return;
    // One insertion for the whole list: item by item, the view lays out and signals once
    // per name, which is most of the window's start on a catalogue of thousands.
    QStringList shown;
    shown.reserve(static_cast<qsizetype>(names.size()));
    for (const std::string& name : names)
        shown.append(QString::fromStdString(name));
    clear();
    addItems(shown);
}

std::vector<std::size_t> EngineListBox::selectedRows() const {
    std::vector<std::size_t> rows;
    for (int row = 0; row < count(); ++row)
        if (item(row)->isSelected())
            rows.push_back(static_cast<std::size_t>(row));
    return rows;
}

std::optional<std::size_t> EngineListBox::currentEntry() const {
    if (currentRow() < 0)
        return std::nullopt;
    return static_cast<std::size_t>(currentRow());
}

// Replaces the view's own drag, so no items travel with it. An empty list starts no drag, and exec
// blocks until the drag ends.
void EngineListBox::startDrag(Qt::DropActions) {
    if (count() == 0)
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(dragData());
    drag->exec(Qt::MoveAction);
}

bool EngineListBox::acceptsDropOf(const QMimeData* mime) const {
    if (mime == nullptr || !mime->hasFormat(kDragFormat))
        return false;
    const QByteArray source = mime->data(kDragFormat);
    // A tag that matches neither list is refused.
    for (const EngineListId from : {EngineListId::Available, EngineListId::ToSubmit})
        if (source == listTag(from))
            return acceptsDrop(list_, from);
    return false;
}

void EngineListBox::outlineRow(int row) {
    if (row == outlinedRow_)
        return;
    outlinedRow_ = row;
    viewport()->update();
}

bool EngineListBox::answerDrag(QDropEvent* event) {
    if (!acceptsDropOf(event->mimeData())) {
        event->ignore();
        return false;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    return true;
}

void EngineListBox::dragEnterEvent(QDragEnterEvent* event) {
    answerDrag(event);
}

void EngineListBox::dragMoveEvent(QDragMoveEvent* event) {
    // indexAt gives row -1 below the last entry, which clears the outline.
    if (answerDrag(event) && outlinesDropTarget_)
        outlineRow(indexAt(event->position().toPoint()).row());
}

void EngineListBox::dragLeaveEvent(QDragLeaveEvent* event) {
    outlineRow(-1);
    event->accept();
}

void EngineListBox::dropEvent(QDropEvent* event) {
    // Cleared first, so no outline is left behind whether or not the drop is taken.
    outlineRow(-1);
    if (answerDrag(event))
        emit dropAccepted();
}

void EngineListBox::paintEvent(QPaintEvent* event) {
    QListWidget::paintEvent(event);
    // A row of -1 or one past the end draws nothing.
    if (outlinedRow_ < 0 || outlinedRow_ >= count())
        return;
    QPainter painter(viewport());
    painter.setPen(QPen(palette().color(QPalette::Text), 1, Qt::SolidLine));
    // Shrunk by one pixel so the 1-pixel pen stays inside the entry's rectangle.
    painter.drawRect(visualItemRect(item(outlinedRow_)).adjusted(0, 0, -1, -1));
}

} // namespace veltrop::gui
