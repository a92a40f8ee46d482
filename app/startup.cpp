// Form_Load's work. The viewer is whatever the system associates with .txt
// documents; the lookup needs a document, so an empty folder gets a probe
// file for the moment of the lookup.
#include "app/startup.h"

#include "archiver/names.h"
#include "archiver/open.h"
#include "archiver/outside_path.h"
#include "form/texts.h"
#include "ops/ops.h"
#include "ops/paths.h"

namespace sorvane {

namespace {

// The room FindExecutable writes into (a full path, MAX_PATH).
constexpr size_t kViewerRoom = 260;

std::string FindViewer(FormState& f) {
  ISystem& sys = f.platform.system;
  // A folder or document that cannot be named exactly is not looked up:
  // the probe would be made, and deleted, in another folder.
  auto named_cur = Cp932Path(sys, sys.CurrentDirectory());
  auto named_first = Cp932Path(sys, sys.FirstFile(texts::kTxtPattern));
  if (!named_cur || !named_first) return std::string();
  std::string cur = *named_cur;
  const std::string& first = *named_first;
  std::string buffer(kViewerRoom, ' ');
  if (first.empty()) {
    StripSlash(cur);
    std::string probe = cur + "\\" + texts::kProbeName;
    if (sys.CreateTextFile(probe, texts::kProbeText)) {
      f.platform.shell.FindExecutable(texts::kProbeName, cur, buffer);
      sys.DeleteFile(probe);
    }
  } else {
    f.platform.shell.FindExecutable(first, cur, buffer);
  }
  // No NUL: the lookup wrote nothing usable.
  size_t nul = buffer.find('\0');
  return nul == std::string::npos ? std::string() : buffer.substr(0, nul);
}

// Length of the character at i: a surrogate pair is one character.
size_t CharAt(const std::u16string& s, size_t i) {
  return s[i] >= 0xD800 && s[i] < 0xDC00 && i + 1 < s.size() ? 2 : 1;
}

}  // namespace

std::vector<std::u16string> SplitCommandLine(const std::u16string& text) {
  std::vector<size_t> at;  // offset of each character
  for (size_t i = 0; i < text.size(); i += CharAt(text, i)) at.push_back(i);
  const size_t chars = at.size();
  // Substring of `len` characters from character `from` (0-based).
  auto mid = [&](size_t from, size_t len) {
    size_t b = at[from];
    size_t e = from + len < chars ? at[from + len] : text.size();
    return text.substr(b, e - b);
  };
  // 0-based index of the first ":" at or after character `from`, or chars.
  auto colon = [&](size_t from) {
    for (size_t i = from; i < chars; ++i) {
      if (text[at[i]] == u':') return i;
    }
    return chars;
  };

  std::vector<std::u16string> paths;
  size_t p = 0;
  for (size_t c = colon(p); c < chars; c = colon(p)) {
    // The drive letter in front of the colon; a leading colon starts at 0.
    p = c > 0 ? c - 1 : 0;
    size_t next = colon(c + 1) < chars ? colon(c + 2) : chars;
    // Up to, not including, the separator and the next drive letter.
    paths.push_back(mid(p, next < chars ? next - p - 2 : chars - p));
    p = c + 2;
  }
  return paths;
}

std::u16string UnquoteCommandLine(const std::u16string& raw) {
  std::u16string r;
  for (char16_t c : raw) {
    if (c != u'"') r += c;
  }
  size_t b = r.find_first_not_of(u" \t");
  if (b == std::u16string::npos) return std::u16string();
  return r.substr(b, r.find_last_not_of(u" \t") - b + 1);
}

std::string UpperSjis(const std::string& s) {
  std::string r = s;
  for (size_t i = 0; i < r.size(); i += CharLen(r, i)) {
    if (r[i] >= 'a' && r[i] <= 'z') r[i] = static_cast<char>(r[i] - 'a' + 'A');
  }
  return r;
}

void StartUp(FormState& f) {
  Platform& pf = f.platform;
  f.ViewerPath = FindViewer(f);
  // TMP comes from outside as well: its CP932 form, by its 8.3 name where
  // it needs one. Without one there is no folder to show entries from
  // (empty), and Read text says it cannot show them.
  auto tmp = Cp932Path(pf.system, pf.system.GetEnv(texts::kTmpVar));
  f.TempTextPath = tmp ? *tmp + texts::kTempTextName : std::string();
  pf.archiver.UnLhaSetCursorMode(1);

  std::u16string raw = pf.system.CommandLine();
  if (raw.empty()) return;
  pf.clipboard.SetText(raw);  // what the user gave, quotes and all
  // Cut while still UTF-16, so that each path is known for what it is; a
  // path with no CP932 form refuses the whole command line: it is listed or
  // added exactly as given, or not at all.
  std::u16string line = UnquoteCommandLine(raw);
  std::vector<std::u16string> outside = SplitCommandLine(line);
  const size_t n = outside.size();
  // One path: the whole line is the archive, whatever stands before its drive.
  if (n == 1 && line != outside[0]) outside.push_back(line);
  auto paths = Cp932PathsOrSay(f, outside);
  if (!paths) return;
  f.ArgFiles.assign(paths->begin(), paths->begin() + n);
  const std::string cmd = n == 1 ? paths->back() : std::string();
  // One path naming an archive anywhere in it: ".LZH", or PMarc's ".PMA",
  // which the library reads as well.
  const std::string upper = UpperSjis(cmd);
  const bool archive =
      upper.find(".LZH") != std::string::npos || upper.find(".PMA") != std::string::npos;
  if (f.ArgFiles.size() == 1 && archive) {
    f.ArchivePath = cmd;
    ListArchive(f);
  } else {
    AddFiles(f);
  }
}

}  // namespace sorvane
