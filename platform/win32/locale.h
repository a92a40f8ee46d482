// The user's number format as the list shows it. The list is CP932 text at
// fixed columns, so the separator is taken in its CP932 form or not at all.
#pragma once
#include <string>

namespace sorvane::win32 {

// A thousands separator as Windows gives it, in CP932. The blanks CP932
// lacks (no-break, narrow no-break, thin, figure space: French, Russian,
// ...) become a plain blank; any other character it lacks leaves no
// separator, rather than a '?' between the digits.
std::string ListSeparator(const std::wstring& separator);

// ListSeparator of the locale's thousands separator (LOCALE_STHOUSAND);
// LOCALE_NAME_USER_DEFAULT gives the user's, with the user's own change of it.
std::string ThousandsSeparatorOf(const wchar_t* locale);

}  // namespace sorvane::win32
