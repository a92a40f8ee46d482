// The short form is taken only when it is itself exact: with 8.3 names off
// the system hands the long path back, which would be best-fitted again.
#include "archiver/outside_path.h"

#include "form/texts.h"

namespace sorvane {

namespace {

std::optional<std::string> Exact(ISystem& sys, const std::u16string& text) {
  std::string sjis;
  if (text.empty() || !sys.ExactCp932(text, sjis)) return std::nullopt;
  return sjis;
}

}  // namespace

std::optional<std::string> Cp932Path(ISystem& sys, const std::u16string& path) {
  // An empty path is a success with an empty string, not a refusal, so no message is shown for it.
  if (path.empty()) return std::string();
  if (auto exact = Exact(sys, path)) return exact;
  // Exact turns an empty text into nullopt, so an empty short path falls through to the folder
  // attempt below.
  if (auto whole = Exact(sys, sys.ShortPath(path))) return whole;
  // Splits "C:\new\a.lzh" into the folder "C:\new\" and the name "a.lzh"; without a backslash, or
  // with nothing after the last one, there is no such pair to convert.
  size_t slash = path.find_last_of(u'\\');
  if (slash == std::u16string::npos || slash + 1 == path.size()) return std::nullopt;
  auto name = Exact(sys, path.substr(slash + 1));
  if (!name) return std::nullopt;
  auto folder = Exact(sys, sys.ShortPath(path.substr(0, slash + 1)));
  if (!folder) return std::nullopt;
  if (folder->back() != '\\') *folder += '\\';
  return *folder + *name;
}

std::optional<std::vector<std::string>> Cp932PathsOrSay(FormState& f,
                                                        const std::vector<std::u16string>& paths) {
  std::vector<std::string> out;
  std::vector<std::u16string> refused;
  // Goes on past a refused path so that the one message names them all; a single refusal discards
  // the whole of out.
  for (const std::u16string& p : paths) {
    if (auto sjis = Cp932Path(f.platform.system, p)) {
      out.push_back(*sjis);
    } else {
      refused.push_back(p);
    }
  }
  if (refused.empty()) return out;
  f.platform.msgbox.ShowNamed(texts::kNoCp932Path, refused);
  return std::nullopt;
}

bool TakeChosenPath(FormState& f, CommonDialog& d) {
  auto sjis = Cp932PathsOrSay(f, {d.ChosenPath});
  if (!sjis) return false;
  // One path went in and none was refused, so front() exists.
  d.FileName = sjis->front();
  return true;
}

}  // namespace sorvane
