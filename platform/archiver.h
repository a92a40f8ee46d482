// The archiver library as the program sees it: UnLHA.dll's entries. Command
// lines and text are Shift-JIS (code page 932) bytes; the paths it tells are
// UTF-16, so that a name CP932 cannot spell reaches Windows whole.
#pragma once
#include <cstdint>
#include <string>

namespace sorvane {

class IArchiver {
 public:
  virtual ~IArchiver() = default;
  // Runs one command line. `output` is the caller's text area: on entry its
  // current bytes, sized as the caller wants; the library writes at most
  // `size` bytes into it, NUL-terminated. Returns 0 for success.
  virtual int UnLha(const std::string& command, std::string& output, uint32_t size) = 0;
  virtual int UnLhaSetCursorMode(int mode) = 0;
  // Room the last command's whole output needed, NUL included, when UnLha
  // reported that its text was cut (kOutputCut).
  virtual uint32_t OutputNeeded() = 0;
  // Where an "x" or "e" command line writes its entry: the first path the
  // library tells for it (UTF-16), "" when it tells none.
  virtual std::u16string TargetPath(const std::string& command) = 0;
};

// The code UnLha returns when its text did not fit (see lha/common/result.h).
constexpr int kOutputCut = 0x801A;

}  // namespace sorvane
