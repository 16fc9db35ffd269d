/*
 * Holds back user input to the windows open when an InputHold is made. The constructor snapshots
 * the top-level widgets into a Filter and installs it on the whole application, and the destructor
 * removes and deletes it. Mouse, wheel, key, shortcut and close events aimed at any widget inside
 * a held window are consumed, and everything else passes on.
 */
#include "gui/plumbing/background.h"

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QSet>
#include <QWidget>

namespace veltrop::gui {

class InputHold::Filter : public QObject {
public:
    // Windows opened while the hold lasts (a message box the work asks for) take input.
    Filter() {
        for (QWidget* window : QApplication::topLevelWidgets())
            heldWindows_.insert(window);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget == nullptr || !heldWindows_.contains(widget->window()))
            return QObject::eventFilter(watched, event);
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
        case QEvent::Close:
            // Returning true alone would leave a Close event marked accepted and let the window
            // close; ignore() refuses it.
            event->ignore();
            return true;
        default:
            return QObject::eventFilter(watched, event);
        }
    }

private:
    QSet<QWidget*> heldWindows_;
};

InputHold::InputHold() : filter_(new Filter) {
    QCoreApplication::instance()->installEventFilter(filter_);
}

InputHold::~InputHold() {
    QCoreApplication::instance()->removeEventFilter(filter_);
    delete filter_;
}

} // namespace veltrop::gui
