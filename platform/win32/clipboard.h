// The clipboard's plain text, as Unicode text (CF_UNICODETEXT).
#pragma once
#include "platform/clipboard.h"
#include "platform/win32/owner.h"

namespace sorvane::win32 {

class Clipboard : public IClipboard {
 public:
  explicit Clipboard(const Owner& owner) : owner_(owner) {}
  void SetText(const std::string& sjis) override;
  void SetText(const std::u16string& text) override;

 private:
  const Owner& owner_;
};

}  // namespace sorvane::win32
