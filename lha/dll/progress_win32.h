// The small progress window UnLHA.dll shows during long commands.
#pragma once
#include <windows.h>

#include <memory>

#include "lha/common/progress.h"

namespace lha {

// A sink that shows a window (entry name, percentage, Cancel) once the work
// has taken half a second; Cancel makes update() return false.
std::unique_ptr<Progress> make_progress_window(HINSTANCE instance);

}  // namespace lha
