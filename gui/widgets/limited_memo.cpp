/*
 * Limits only typing and pasting: keyPressEvent and insertFromMimeData both check room() before
 * inserting anything.
 */
#include "gui/widgets/limited_memo.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QTextCursor>

namespace veltrop::gui {

LimitedMemo::LimitedMemo(int maxLength, QWidget* parent)
    : QPlainTextEdit(parent), maxLength_(maxLength) {}

// Selected characters will be replaced, so they count as free: with a limit of 10, 8 characters
// and 3 selected, 5 more fit.
int LimitedMemo::room() const {
    const QTextCursor cursor = textCursor();
    const int selected = cursor.selectionEnd() - cursor.selectionStart();
    return maxLength_ - (static_cast<int>(toPlainText().size()) - selected);
}

void LimitedMemo::keyPressEvent(QKeyEvent* event) {
    const bool insertsText = (!event->text().isEmpty() && event->text().front().isPrint()) ||
                             event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Ctrl combinations pass through so that shortcuts keep working; Backspace and other editing
    // keys produce no printable text and pass too.
    if (insertsText && !(event->modifiers() & Qt::ControlModifier) && room() <= 0) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void LimitedMemo::insertFromMimeData(const QMimeData* source) {
    if (!source->hasText())
        return;
    const int fits = room();
    if (fits <= 0)
        return;
    // A paste longer than the room is cut to fit.
    insertPlainText(source->text().left(fits));
}

} // namespace veltrop::gui
