// A scripted common dialog: answers in order (OK with a path, cancel, or a
// failure code); records the settings it was shown with.
#pragma once
#include <deque>

#include "fakes/event_log.h"
#include "platform/file_dialog.h"

namespace sorvane::fakes {

struct Answer {
  int code = 0;       // 0 OK, kCancelError cancel, other: a failure
  std::string path;   // the full path chosen on OK (UTF-8)
};
inline Answer Ok(std::string path) { return {0, std::move(path)}; }
inline Answer Cancel() { return {kCancelError, {}}; }

class FakeDialog : public IFileDialog {
 public:
  explicit FakeDialog(EventLog& log) : log_(log) {}

  struct Shown {
    bool save;
    CommonDialog settings;  // as the dialog saw them
  };
  std::vector<Shown> shown;
  std::deque<Answer> answers;  // when empty, the user cancels

  int ShowOpen(CommonDialog& d) override { return Show(false, d); }
  int ShowSave(CommonDialog& d) override { return Show(true, d); }

 private:
  int Show(bool save, CommonDialog& d) {
    shown.push_back({save, d});
    log_.Add(save ? "dialog save" : "dialog open");
    Answer a = answers.empty() ? Cancel() : answers.front();
    if (!answers.empty()) answers.pop_front();
    if (a.code == kCancelError && !d.CancelError) return 0;
    if (a.code == 0) d.ChosenPath = Utf16(a.path);
    return a.code;
  }
  EventLog& log_;
};

}  // namespace sorvane::fakes
