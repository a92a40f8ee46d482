// The small progress window UnLHA.dll shows during long commands.
#pragma once
#include <windows.h>

#include <memory>

#include "lha/common/progress.h"

namespace lha {

// A sink that shows a window (entry name, percentage, Cancel) once the work
// has taken half a second; Cancel makes update() return false. With `wait`,
// that cursor goes up on the caller's thread once the work has taken a
// tenth of a second, and the one before it comes back at the end.
std::unique_ptr<Progress> make_progress_window(HINSTANCE instance, HCURSOR wait = nullptr);

}  // namespace lha
