// The common open/save dialog. The settings live in the model (CMDialog1
// keeps them between uses); the platform only shows the dialog.
#pragma once
#include <string>

namespace sorvane {

struct CommonDialog {
  std::string Filter;        // "desc|pattern|desc|pattern|"
  std::string FileName;      // kept between uses; replaced by the chosen full path on OK
  std::string DefaultExt;
  std::string InitDir;
  std::string DialogTitle;
  int FilterIndex = 0;
  int Flags = 0;             // 2 overwrite prompt, 4 hide read-only
  int MaxFileSize = 260;
  bool CancelError = false;
};

constexpr int kCancelError = 32755;

class IFileDialog {
 public:
  virtual ~IFileDialog() = default;
  // Shows the dialog with d's settings; on OK sets d.FileName to the full
  // path and returns 0. Cancel returns kCancelError when d.CancelError is
  // set (else 0, FileName unchanged); any other failure another non-zero.
  virtual int ShowOpen(CommonDialog& d) = 0;
  virtual int ShowSave(CommonDialog& d) = 0;
};

}  // namespace sorvane
