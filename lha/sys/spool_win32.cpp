// The spool on Windows: the copy is a file in the temporary folder opened
// FILE_FLAG_DELETE_ON_CLOSE, which the system removes when its last handle
// closes, the process killed or not. Standard input that is a file already
// (`< a.lzh`) is read in place, from where its pointer stands.
#include <windows.h>

#include "lha/common/result.h"
#include "lha/sys/spool.h"
#include "lha/sys/spool_store.h"
#include "lha/sys/utf16_win32.h"

namespace lha {
namespace {

std::string why() { return fs::last_error_text(); }

class Win32Store final : public SpoolStore {
 public:
  Win32Store(HANDLE h, uint64_t base, uint64_t size, std::string shown)
      : SpoolStore(base, size, std::move(shown)), h_(h) {}
  ~Win32Store() override { CloseHandle(h_); }

 private:
  size_t read_file_at(uint64_t at, uint8_t* buf, size_t n) override {
    if (n > (1u << 30)) n = 1u << 30;
    OVERLAPPED ov{};
    ov.Offset = static_cast<DWORD>(at);
    ov.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD got = 0;
    if (!ReadFile(h_, buf, static_cast<DWORD>(n), &got, &ov) && GetLastError() != ERROR_HANDLE_EOF)
      throw Error(kErrReadInput, "cannot read the archive " + shown() + ": " + why());
    return got;
  }

  HANDLE h_;
};

HANDLE unnamed_file(std::wstring& dir) {
  wchar_t tmp[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, tmp);
  dir = n ? std::wstring(tmp, n) : L".\\";
  for (unsigned attempt = 0; attempt < 64; ++attempt) {
    std::wstring name = dir + L"unlha-spool-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                        std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(attempt) + L".tmp";
    HANDLE h = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                           nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE,
                           nullptr);
    if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return h;
  }
  return INVALID_HANDLE_VALUE;
}

}  // namespace

bool is_stream_archive(const std::string& path, bool dash_is_stdin) {
  if (path == "-") return dash_is_stdin;
  // Pipes and devices are named in the device namespace.
  return path.rfind("\\\\.\\", 0) == 0 && path.size() > 4;
}

std::shared_ptr<SpoolStore> spool_stream(const std::string& path,
                                         const std::function<bool(uint64_t)>& step) {
  const std::string shown = stream_name(path);
  const bool is_stdin = path == "-";
  HANDLE in = is_stdin ? GetStdHandle(STD_INPUT_HANDLE)
                       : CreateFileW(widen(path).c_str(), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, 0, nullptr);
  if (in == INVALID_HANDLE_VALUE || in == nullptr)
    throw Error(kErrOpenArchive, "cannot open the archive " + shown + ": " + why());
  struct Closer {
    HANDLE h;
    bool own;
    ~Closer() {
      if (own) CloseHandle(h);
    }
  } closer{in, !is_stdin};
  DWORD mode;
  if (GetConsoleMode(in, &mode))
    throw Error(kErrOpenArchive, "cannot read the archive " + shown +
                                     ": it is a console (pipe or redirect an archive into it)");
  if (GetFileType(in) == FILE_TYPE_DISK) {  // "-" redirected from a file: no copy needed
    HANDLE dup = nullptr;
    LARGE_INTEGER zero{}, at{}, size{};
    if (!DuplicateHandle(GetCurrentProcess(), in, GetCurrentProcess(), &dup, GENERIC_READ, FALSE, 0) ||
        !GetFileSizeEx(in, &size))
      throw Error(kErrOpenArchive, "cannot read the archive " + shown + ": " + why());
    if (!SetFilePointerEx(in, zero, &at, FILE_CURRENT)) at.QuadPart = 0;
    uint64_t base = at.QuadPart > 0 ? static_cast<uint64_t>(at.QuadPart) : 0;
    uint64_t total = static_cast<uint64_t>(size.QuadPart);
    return std::make_shared<Win32Store>(dup, base, total > base ? total - base : 0, shown);
  }

  std::wstring dir;
  HANDLE h = unnamed_file(dir);
  if (h == INVALID_HANDLE_VALUE)
    throw Error(kErrWrite, "cannot create a temporary file in " + narrow(dir) + " to hold " + shown +
                               ": " + why());
  auto store = std::make_shared<Win32Store>(h, 0, 0, shown);
  auto read_piece = [&](uint8_t* buf, size_t n) -> size_t {
    DWORD got = 0;
    if (!ReadFile(in, buf, static_cast<DWORD>(n), &got, nullptr)) {
      DWORD e = GetLastError();
      if (e == ERROR_BROKEN_PIPE || e == ERROR_HANDLE_EOF) return 0;  // the writer closed its end
      throw Error(kErrOpenArchive, "cannot read the archive " + shown + ": " + why());
    }
    return got;
  };
  // At the handle's own position, which only these writes move: the copy's end.
  auto put = [&](uint64_t, const uint8_t* buf, size_t n) {
    DWORD done = 0;
    if (!WriteFile(h, buf, static_cast<DWORD>(n), &done, nullptr) || done != n)
      throw Error(kErrWrite, "cannot write the copy of " + shown + " in " + narrow(dir) + ": " + why());
  };
  store->fill(read_piece, put, step);
  return store;
}

}  // namespace lha
