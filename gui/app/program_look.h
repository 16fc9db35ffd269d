// The program's style and font, the same on every desktop, so the fixed-size pages lay out
// as designed (and the screenshots show what users see).
#pragma once

namespace veltrop::gui {

void applyProgramLook();

} // namespace veltrop::gui
