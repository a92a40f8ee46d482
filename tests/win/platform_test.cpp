// The thousands separator as Windows gives it, turned into the CP932 text
// the list shows between digits: named locales stand in for a user's
// settings ("." in German, a two-byte "’" in Swiss German, a blank CP932
// lacks in French).
#include <gtest/gtest.h>

#include "platform/win32/locale.h"

namespace {

TEST(Locale, SeparatorsAsTheListShowsThem) {
  struct Case {
    std::wstring windows;
    std::string list;
  } cases[] = {
      {L",", ","},
      {L".", "."},
      {L"'", "'"},
      {L"\u2019", "\x81\x66"},  // ’
      {L"\uFF0C", "\x81\x43"},  // ，
      {L"\u00A0", " "},         // no-break space
      {L"\u202F", " "},         // narrow no-break space
      {L"\u066C", ""},          // Arabic: no CP932 form, so none
      {L"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(sorvane::win32::ListSeparator(c.windows), c.list) << int(c.windows[0]);
}

TEST(Locale, SeparatorOfALocale) {
  EXPECT_EQ(sorvane::win32::ThousandsSeparatorOf(L"ja-JP"), ",");
  EXPECT_EQ(sorvane::win32::ThousandsSeparatorOf(L"de-DE"), ".");
  EXPECT_EQ(sorvane::win32::ThousandsSeparatorOf(L"de-CH"), "\x81\x66");
  EXPECT_EQ(sorvane::win32::ThousandsSeparatorOf(L"fr-FR"), " ");
}

}  // namespace
