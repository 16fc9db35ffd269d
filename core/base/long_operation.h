// The one rule of every long operation (the submission run, the ranking run, the data
// update, the e-mail send, the sign-up):
//
// - It is a plain synchronous function (or object) that runs on its caller's thread. The
//   desktop program calls it on one worker thread, the command line and the tests call it
//   directly.
// - It speaks to the user only through its own observer, messages included; a message the
//   user must answer is an observer call that returns the answer. It never reaches for the
//   front end's windows.
// - It reads the settings only through a SettingsSnapshot: an immutable copy that the front
//   end replaces (never changes) when the user edits a setting. An operation that must see
//   changes made while it runs takes a SettingsSource and asks it again at the moment it
//   needs a setting.
// - It works on its own copies of the site record and the lists it was started with, and
//   hands its results back by value; the front end puts them into what its pages show.
// - Cancel, Skip, Pause and the request time-out are atomic flags that may be set from any
//   thread; the operation tests them at its fixed points, and a request in flight is ended
//   within 200 ms.
#pragma once

#include "core/base/settings.h"

#include <functional>
#include <memory>

namespace veltrop {

using SettingsSnapshot = std::shared_ptr<const Settings>;
using SettingsSource = std::function<SettingsSnapshot()>;

} // namespace veltrop
