// The fonts the Wine prefix must offer (scripts/wine-prefix.sh): Marlett,
// which draws the caption buttons (without it they show the letters 0 1 r),
// and IPA Gothic, which the Japanese faces are linked and substituted to.
// On Windows both questions have the same answer as in a good prefix.
#include <windows.h>
#include <gtest/gtest.h>

namespace {

int CALLBACK found(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM flag) {
  *reinterpret_cast<bool*>(flag) = true;
  return 0;
}

bool has_face(const wchar_t* face, BYTE charset) {
  LOGFONTW lf{};
  lf.lfCharSet = charset;
  wcsncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  HDC dc = GetDC(nullptr);
  bool any = false;
  EnumFontFamiliesExW(dc, &lf, found, reinterpret_cast<LPARAM>(&any), 0);
  ReleaseDC(nullptr, dc);
  return any;
}

TEST(WinePrefix, CaptionAndJapaneseFonts) {
  EXPECT_TRUE(has_face(L"Marlett", SYMBOL_CHARSET))
      << "no Marlett: install fonts-wine, run scripts/wine-prefix.sh";
  EXPECT_TRUE(has_face(L"IPAGothic", DEFAULT_CHARSET) || has_face(L"MS Gothic", SHIFTJIS_CHARSET));
}

}  // namespace
