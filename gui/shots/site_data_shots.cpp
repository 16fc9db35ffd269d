#include "gui/shots/shots.h"

namespace veltrop::gui {

void addSiteDataShots(ShotList& shots) {
    (void)shots;
}

} // namespace veltrop::gui
