#pragma once
#include <string>

namespace sorvane {

class IMessageBox {
 public:
  virtual ~IMessageBox() = default;
  // A modal box: OK button only, no icon, title "SORVLIST"; returns when closed.
  virtual void Show(const std::string& sjis_text) = 0;
};

}  // namespace sorvane
