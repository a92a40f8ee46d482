// The file index of an open handle (what tells two names of one file apart
// from two files), through ntdll: kernel32 gives it only together with the
// volume serial (GetFileInformationByHandle, FileIdInfo), which Wine looks
// up slowly. Header-only, like utf16_win32.h.
#pragma once
#ifdef _WIN32
#include <windows.h>

#include <cstdint>
#include <optional>

namespace lha {

inline std::optional<uint64_t> file_index(HANDLE h) {
  struct IoStatus {
    union {
      LONG status;
      void* pointer;
    };
    ULONG_PTR information;
  };
  using QueryFn = LONG(WINAPI*)(HANDLE, IoStatus*, void*, ULONG, int);
  constexpr int kFileInternalInformation = 6;
  static const QueryFn query = reinterpret_cast<QueryFn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationFile")));
  IoStatus io{};
  LARGE_INTEGER index;
  if (!query || query(h, &io, &index, sizeof index, kFileInternalInformation) < 0) return std::nullopt;
  return static_cast<uint64_t>(index.QuadPart);
}

}  // namespace lha
#endif
