// The rows and the header line up only if a double-byte character is exactly
// two single-byte characters wide, so the face must be a Japanese fixed-pitch
// one. The original face is asked for first; where it is not installed (a
// Wine prefix without Windows fonts) the first fixed-pitch Shift-JIS face of
// a short list of common ones is used instead of whatever the mapper picks.
#include "app/win32/font.h"

#include <cwchar>

#include "form/texts.h"
#include "platform/win32/cp932.h"

namespace sorvane::win32 {

namespace {

int CALLBACK FoundFace(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;
}

bool FaceInstalled(const std::wstring& face) {
  LOGFONTW lf{};
  lf.lfCharSet = SHIFTJIS_CHARSET;
  wcsncpy(lf.lfFaceName, face.c_str(), LF_FACESIZE - 1);
  HDC dc = GetDC(nullptr);
  bool found = false;
  EnumFontFamiliesExW(dc, &lf, FoundFace, reinterpret_cast<LPARAM>(&found), 0);
  ReleaseDC(nullptr, dc);
  return found;
}

std::wstring ChooseFace() {
  std::wstring wanted = Wide(texts::kFontFace);
  if (FaceInstalled(wanted)) return wanted;
  for (const wchar_t* face : {L"MS Gothic", L"IPAGothic", L"IPAゴシック", L"VL Gothic",
                              L"Noto Sans Mono CJK JP", L"TakaoGothic"})
    if (FaceInstalled(face)) return face;
  return wanted;
}

}  // namespace

HFONT CreateWindowFont() {
  constexpr int kPoints = 9;
  HDC dc = GetDC(nullptr);
  int height = -MulDiv(kPoints, GetDeviceCaps(dc, LOGPIXELSY), 72);
  ReleaseDC(nullptr, dc);
  std::wstring face = ChooseFace();
  return CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                     FIXED_PITCH | FF_MODERN, face.c_str());
}

}  // namespace sorvane::win32
