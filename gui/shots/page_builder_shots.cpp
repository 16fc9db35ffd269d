#include "gui/shots/shots.h"

namespace veltrop::gui {

void addPageBuilderShots(ShotList& shots) {
    (void)shots;
}

} // namespace veltrop::gui
