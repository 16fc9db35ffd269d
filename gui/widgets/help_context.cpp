/*
 * The topic number is stored as a dynamic property on the widget. The lookup climbs the parent
 * chain and skips both a missing property and a 0, so setting 0 lets a parent's topic show
 * through.
 */
#include "gui/widgets/help_context.h"

#include <QVariant>
#include <QWidget>

namespace veltrop::gui {

namespace {
constexpr const char* kHelpContextProperty = "helpContext";
}

void setHelpContext(QWidget* widget, int context) {
    widget->setProperty(kHelpContextProperty, context);
}

int helpContextOf(const QWidget* widget) {
    for (; widget != nullptr; widget = widget->parentWidget()) {
        const QVariant context = widget->property(kHelpContextProperty);
        if (context.isValid() && context.toInt() != 0)
            return context.toInt();
    }
    return 0;
}

} // namespace veltrop::gui
