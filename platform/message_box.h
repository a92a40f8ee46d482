#pragma once
#include <string>
#include <vector>

namespace sorvane {

class IMessageBox {
 public:
  virtual ~IMessageBox() = default;
  // A modal box: OK button only, no icon, title "SORVLIST"; returns when closed.
  virtual void Show(const std::string& sjis_text) = 0;
  // The same with names after the text, one a line, in UTF-16: a path CP932
  // cannot spell is shown as it is.
  virtual void ShowNamed(const std::string& sjis_text, const std::vector<std::u16string>& names) = 0;
};

}  // namespace sorvane
