// Form_Load's work. The viewer is whatever the system associates with .txt
// documents; the lookup needs a document, so an empty folder gets a probe
// file for the moment of the lookup.
#include "app/startup.h"

#include "archiver/names.h"
#include "archiver/open.h"
#include "form/texts.h"
#include "ops/ops.h"
#include "ops/paths.h"

namespace sorvane {

namespace {

// The room FindExecutable writes into (a full path, MAX_PATH).
constexpr size_t kViewerRoom = 260;

std::string FindViewer(FormState& f) {
  ISystem& sys = f.platform.system;
  std::string cur = sys.CurrentDirectory();
  std::string first = sys.FirstFile(texts::kTxtPattern);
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

}  // namespace

std::vector<std::string> SplitCommandLine(const std::string& text) {
  std::vector<size_t> at;  // byte offset of each character
  for (size_t i = 0; i < text.size(); i += CharLen(text, i)) at.push_back(i);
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
      if (text[at[i]] == ':') return i;
    }
    return chars;
  };

  std::vector<std::string> paths;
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

std::string UnquoteCommandLine(const std::string& raw) {
  std::string r;
  for (char c : raw) {
    if (c != '"') r += c;  // 0x22 is never half of a double-byte character
  }
  size_t b = r.find_first_not_of(" \t");
  if (b == std::string::npos) return std::string();
  return r.substr(b, r.find_last_not_of(" \t") - b + 1);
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
  f.TempTextPath = pf.system.GetEnv(texts::kTmpVar) + texts::kTempTextName;
  pf.archiver.UnLhaSetCursorMode(1);

  std::string raw = pf.system.CommandLine();
  if (raw.empty()) return;
  pf.clipboard.SetText(raw);  // what the user gave, quotes and all
  std::string cmd = UnquoteCommandLine(raw);
  f.ArgFiles = SplitCommandLine(cmd);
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
