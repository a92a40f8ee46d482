#pragma once
#include <string>

namespace sorvane {

class IClipboard {
 public:
  virtual ~IClipboard() = default;
  // Sets the clipboard's plain text; sjis is Shift-JIS, line breaks as given.
  virtual void SetText(const std::string& sjis) = 0;
  // The same for UTF-16 text (the command line as Windows gave it).
  virtual void SetText(const std::u16string& text) = 0;
};

}  // namespace sorvane
