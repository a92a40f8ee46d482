// The common open/save dialog (GetOpenFileNameW / GetSaveFileNameW), set up
// from the model's CommonDialog settings.
#pragma once
#include "platform/file_dialog.h"
#include "platform/win32/owner.h"

namespace sorvane::win32 {

class FileDialog : public IFileDialog {
 public:
  explicit FileDialog(const Owner& owner) : owner_(owner) {}
  int ShowOpen(CommonDialog& d) override { return Show(d, false); }
  int ShowSave(CommonDialog& d) override { return Show(d, true); }

 private:
  int Show(CommonDialog& d, bool save);
  const Owner& owner_;
};

}  // namespace sorvane::win32
