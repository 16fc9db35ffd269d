#include "gui/shots/shots.h"

namespace veltrop::gui {

void addOptionsShots(ShotList& shots) {
    (void)shots;
}

} // namespace veltrop::gui
