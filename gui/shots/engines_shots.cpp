#include "gui/shots/shots.h"

namespace veltrop::gui {

void addEnginesShots(ShotList& shots) {
    (void)shots;
}

} // namespace veltrop::gui
