#include "gui/shots/shots.h"

namespace veltrop::gui {

void addWindowShots(ShotList& shots) {
    (void)shots;
}

} // namespace veltrop::gui
