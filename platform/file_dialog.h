// The common open/save dialog. The settings live in the model (CMDialog1
// keeps them between uses); the platform only shows the dialog.
#pragma once
#include <string>

namespace sorvane {

struct CommonDialog {
  std::string Filter;        // "desc|pattern|desc|pattern|"
  std::string FileName;      // kept between uses; the chosen path once the model has taken it
  std::u16string ChosenPath; // the full path chosen on OK, as the dialog gave it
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
  // Shows the dialog with d's settings; on OK sets d.ChosenPath to the full
  // path and returns 0 (d.FileName is the model's to set: it decides how a
  // path reaches the library). Cancel returns kCancelError when d.CancelError is
  // set (else 0, FileName unchanged); any other failure another non-zero.
  virtual int ShowOpen(CommonDialog& d) = 0;
  virtual int ShowSave(CommonDialog& d) = 0;
};

}  // namespace sorvane
