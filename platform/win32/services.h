// The small Win32 services: WinHelp, the application-wide pointer and the
// message box.
#pragma once
#include "platform/help.h"
#include "platform/message_box.h"
#include "platform/pointer.h"
#include "platform/win32/owner.h"

namespace sorvane::win32 {

class Help : public IHelp {
 public:
  explicit Help(const Owner& owner) : owner_(owner) {}
  bool WinHelp(const std::string& file, unsigned command, uint32_t data) override;

 private:
  const Owner& owner_;
};

// The hourglass stays while busy: SetCursor alone lasts only until the next
// mouse move, so the window procedure asks IsBusy() on every WM_SETCURSOR.
class Pointer : public IPointer {
 public:
  void SetBusy(bool busy) override;
  static bool IsBusy();
};

class Messages : public IMessageBox {
 public:
  explicit Messages(const Owner& owner) : owner_(owner) {}
  void Show(const std::string& sjis_text) override;
  void ShowNamed(const std::string& sjis_text, const std::vector<std::u16string>& names) override;

 private:
  const Owner& owner_;
};

}  // namespace sorvane::win32
