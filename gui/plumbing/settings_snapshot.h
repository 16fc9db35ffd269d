// The one way the window hands settings to an operation or a dialog: an immutable copy that
// the operation reads while the window's own settings go on changing. Pass the Options
// page's settings (AppState::settings), or those of the submission client
// (submissionSettings) for the submission run and what it starts.
#pragma once

#include "core/base/long_operation.h"

#include <memory>
#include <utility>

namespace veltrop::gui {

inline SettingsSnapshot snapshotOf(Settings settings) {
    return std::make_shared<const Settings>(std::move(settings));
}

} // namespace veltrop::gui
