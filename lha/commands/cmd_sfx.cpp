// "s ARCHIVE BASE\ [-jwN]": writes BASE\<archive name without extension>.exe
// (on Linux without ".exe", the program being a Linux one; BASE is made if
// missing, as x makes its folder), a self-extracting program with the
// archive's entries and end mark laid in (sfx_frame.h: right after the
// program's headers, where every reader finds it). Nothing in an LHA header
// points at an absolute offset, so the entries are copied byte for byte.
//
// -jw0 / -jw1: the console stub of the platform we run on (a Linux program
// natively, a Windows console program on Windows); -jw2, and no -jw on
// Windows: the Windows program with a folder dialog. The native build
// carries no Windows stub, so -jw2 there is kErrUnsupported.
#include <optional>
#include <string_view>

#include "lha/archive/archive_write.h"
#include "lha/archive/sfx_frame.h"
#include "lha/commands/command.h"
#include "lha/commands/kept_archive.h"
#include "lha/commands/selection.h"
#include "lha/commands/stub_images.h"
#include "lha/common/result.h"
#include "lha/format/safepath.h"
#include "lha/format/text.h"
#include "lha/sys/name_case.h"
#include "lha/sys/write_platform.h"

namespace lha {
namespace {

StubKind stub_kind(const ParsedCommand& c) {
  auto jw = c.value("jw");
  if (!jw || jw->empty()) return kWindows ? StubKind::kWindowsGui : StubKind::kConsole;
  if (*jw == "0" || *jw == "1") return StubKind::kConsole;
  if (*jw == "2") return StubKind::kWindowsGui;
  throw Error(kErrUsage, "unknown stub -jw" + *jw + " (-jw0, -jw1 console, -jw2 Windows)");
}

// Whether x, run in the program's folder, would write name there: an
// entry's first part on disk, as the file system compares names.
bool is_top_level(const std::vector<Entry>& entries, const std::string& name) {
  const std::string want = fold_name_case(name);
  for (const Entry& e : entries) {
    std::optional<std::string> rel = disk_path(e, false, nullptr);
    if (!rel) continue;
    std::string_view top = *rel;
    top = top.substr(0, top.find('/'));
    if (fold_name_case(top) == want) return true;
  }
  return false;
}

// BASE + the archive's file name without its last extension (+ ".exe" on
// Windows); with no base, the archive's own folder. Never the name of a
// top-level entry (jp.lzh holding the folder jp/): the program, run in its
// own folder, would stand in that entry's way, so it is then NAME-sfx
// (NAME-sfx2, ...).
std::string target_path(const std::string& archive, const std::string& base,
                        const std::vector<Entry>& entries) {
  size_t cut = archive.size();
  while (cut > 0 && !is_path_sep(archive[cut - 1]) && !(kWindows && archive[cut - 1] == ':')) --cut;
  std::string name = archive.substr(cut);
  size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  std::string folder = base.empty() ? archive.substr(0, cut) : base;
  if (!folder.empty() && !is_path_sep(folder.back()) && !(kWindows && folder.back() == ':'))
    folder += fs::separator();
  const char* ext = kWindows ? ".exe" : "";
  std::string file = name + ext;
  for (unsigned n = 1; is_top_level(entries, file); ++n)
    file = name + "-sfx" + (n > 1 ? std::to_string(n) : "") + ext;
  return folder + file;
}

int run_sfx(const ParsedCommand& c, CommandIo& io) {
  if (c.archive.empty()) throw Error(kErrUsage, "no archive named");
  StubKind kind = stub_kind(c);
  StubImage stub = sfx_stub(kind);
  if (stub.size == 0)
    throw Error(kErrUnsupported, kind == StubKind::kWindowsGui
                                     ? "this build carries no Windows stub (-jw2); use -jw0"
                                     : "this build carries no console stub");
  OpenedArchive a = open_archive(c.archive);
  refuse_damaged(a.archive, c.archive);
  // The program's name depends on the archive's top-level entries.
  std::string target = target_path(c.archive, c.base, a.archive.entries);
  const auto lock = lock_for_writing(c, io, target);  // two s onto one program wait in turn
  if (same_file(target, c.archive))
    throw Error(kErrSelfAdd, "the self-extracting file would overwrite its archive: " + target);
  if (!c.base.empty() && !fs::make_dirs(c.base))
    throw Error(kErrWrite, "cannot create the folder " + c.base);

  ProgressMeter pm(io.progress, a.archive.end - a.archive.start);
  ArchiveRewrite rw(target);
  SfxFrame frame({std::vector<uint8_t>(stub.data, stub.data + stub.size), true});
  frame.write_head(rw.out());
  rw.copy_range(*a.file, a.archive.start, a.archive.end, c.archive, pm);
  rw.write_end_mark();
  frame.write_tail(rw.out());
  // The stub finds its archive with the same reader: nothing in front of
  // the archive may read as a header.
  if (!a.archive.entries.empty()) {
    bool found = false;
    try {
      Archive check = read_archive(rw.out());
      found = check.start == frame.archive_offset() && check.entries.size() == a.archive.entries.size();
    } catch (const Error&) {
    }
    if (!found) throw Error(kErrInternal, "the self-extracting program would not find its archive");
  }
  a.file.reset();
  rw.commit(kWindows ? std::nullopt : std::optional<uint32_t>(0755));
  io.text += "made " + printable(target) + " (" + std::to_string(a.archive.entries.size()) +
             " entries)\n";
  return kOk;
}

}  // namespace

int cmd_sfx(const ParsedCommand& c, CommandIo& io) { return run_sfx(c, io); }

}  // namespace lha
