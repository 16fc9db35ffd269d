#include "gui/shots/shots.h"

namespace veltrop::gui {

void addSearchShots(ShotList& shots) {
    (void)shots;
}

} // namespace veltrop::gui
