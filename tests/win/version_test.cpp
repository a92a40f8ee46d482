// The version block of every program and library we ship carries the one
// version project() sets, read back the way Explorer reads it.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lha/sys/utf16_win32.h"
#include "sorvane_version.h"

namespace {

struct Version {
  std::wstring file_version, product_version, original_name;
  // Major number in the high 16 bits, minor in the low 16, as dwFileVersionMS packs them.
  DWORD ms = 0;
};

// Looks only in the 041104B0 string table, so a missing name or strings filed under another table
// come back as empty text, which then fails the comparison in the test.
std::wstring string_value(std::vector<char>& block, const wchar_t* name) {
  wchar_t* text = nullptr;
  UINT len = 0;
  std::wstring key = std::wstring(L"\\StringFileInfo\\041104B0\\") + name;
  if (!VerQueryValueW(block.data(), key.c_str(), reinterpret_cast<void**>(&text), &len) || !text)
    return L"";
  // The length may count the closing null: "1.2" can arrive as 4 characters. Kept, that null would
  // make the wstring differ from the expected one.
  return std::wstring(text, len && text[len - 1] == 0 ? len - 1 : len);
}

bool read_version(const std::string& path, Version& v) {
  std::wstring w = lha::widen(path);
  DWORD ignored = 0, size = GetFileVersionInfoSizeW(w.c_str(), &ignored);
  if (size == 0) return false;
  std::vector<char> block(size);
  if (!GetFileVersionInfoW(w.c_str(), 0, size, block.data())) return false;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT len = 0;
  if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &len) || !fixed)
    return false;
  // fixed points into block, so its value is copied out before block goes away on return.
  v.ms = fixed->dwFileVersionMS;
  v.file_version = string_value(block, L"FileVersion");
  v.product_version = string_value(block, L"ProductVersion");
  v.original_name = string_value(block, L"OriginalFilename");
  return true;
}

TEST(VersionBlock, EveryFileCarriesTheOneVersion) {
  const std::pair<const char*, const wchar_t*> files[] = {
      {SORVANE_EXE, L"Sorvane.exe"}, {UNLHA_DLL, L"UnLHA.dll"}, {UNLHA_EXE, L"unlha.exe"}};
  for (const auto& [path, name] : files) {
    SCOPED_TRACE(path);
    Version v;
    // An unreadable file ends the whole test here, leaving later files unchecked; the EXPECT lines
    // below carry on after a mismatch.
    ASSERT_TRUE(read_version(path, v));
    // MAKELONG takes the low word first, hence minor before major: 2.5 gives 0x00020005.
    EXPECT_EQ(v.ms, static_cast<DWORD>(MAKELONG(SORVANE_VERSION_MINOR, SORVANE_VERSION_MAJOR)));
    EXPECT_EQ(v.file_version, lha::widen(SORVANE_VERSION));
    EXPECT_EQ(v.product_version, lha::widen(SORVANE_PRODUCT_VERSION));
    EXPECT_EQ(v.original_name, name);
  }
}

}  // namespace
