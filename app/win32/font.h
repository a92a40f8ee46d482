// The window font: "ＭＳ ゴシック" 9 pt, Shift-JIS, fixed pitch, or an
// installed Japanese fixed-pitch face standing in for it.
#pragma once
#include "platform/win32/win.h"

namespace sorvane::win32 {

HFONT CreateWindowFont();

}  // namespace sorvane::win32
