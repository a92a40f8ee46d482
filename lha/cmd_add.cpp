// "a ARCHIVE [BASE\] FILE...": adds files and folders, replacing entries of
// the same stored name in place and keeping every other entry, in its order,
// byte for byte. The whole archive is written anew beside the old one and
// only a complete one replaces it (archive_write.h), so a failure, a Cancel
// or a crash at any point leaves the old archive as it was.
//
// Names: new archives from the Windows builds hold CP932 names under OS id
// 'M' (what DOS and Windows readers expect); the native build writes UTF-8
// under 'U', which lhasa, 7-Zip and bsdtar on Linux all read back correctly.
// An existing archive keeps its OS id and charset.
#include <map>
#include <utility>

#include "lha/add_inputs.h"
#include "lha/archive_write.h"
#include "lha/command.h"
#include "lha/match.h"
#include "lha/result.h"
#include "lha/selection.h"
#include "lha/sfx_frame.h"
#include "lha/text.h"
#include "lha/write_platform.h"

namespace lha {
namespace {


struct AddOptions {
  EntryWriteOptions write;
  bool full_paths = false;
};

AddOptions parse_options(const ParsedCommand& c) {
  AddOptions o;
  if (auto h = c.value("h")) {
    if (*h != "0" && *h != "1" && *h != "2") throw Error(kErrUsage, "header level -h" + *h + " is not written");
    o.write.header_level = (*h)[0] - '0';
  }
  if (auto m = c.value("o")) {
    if (*m == "5") o.write.method = Method::kLh5;
    else if (*m == "6") o.write.method = Method::kLh6;
    else if (*m == "7") o.write.method = Method::kLh7;
    else throw Error(kErrUsage, "method -o" + *m + " is not written (-o5, -o6, -o7, -z)");
  }
  if (c.has("z")) o.write.method = Method::kLh0;
  if (auto e = c.value("e")) {
    if (*e == "0") o.write.level = Level::kFast;
    else if (*e == "1") o.write.level = Level::kDefault;
    else if (*e == "2") o.write.level = Level::kMax;
    else throw Error(kErrUsage, "level -e" + *e + " is not known (-e0, -e1, -e2)");
  }
  o.full_paths = c.has("p");
  return o;
}

// How new entries are written: OS id, charset, and which extras they carry.
struct Style {
  uint8_t os_id;
  Charset charset;
};

Charset default_charset(uint8_t os_id) {
  return os_id == 'U' ? Charset::kUtf8 : Charset::kCp932;
}

bool all_ascii(const std::vector<Entry>& entries) {
  for (const Entry& e : entries)
    for (unsigned char ch : e.raw_path + e.raw_symlink_target)
      if (ch >= 0x80) return false;
  return true;
}

Style style_for(const Archive* a) {
  if (!a || a->entries.empty()) return kWindows ? Style{'M', Charset::kCp932} : Style{'U', Charset::kUtf8};
  std::map<uint8_t, size_t> count;
  for (const Entry& e : a->entries) ++count[e.os_id];
  uint8_t os = a->entries.front().os_id;
  size_t most = 0;
  for (auto [id, n] : count)
    if (n > most) os = id, most = n;
  if (os == 0) os = 'M';  // level 0 headers say nothing: DOS
  // All-ASCII names say nothing about the charset either.
  return {os, all_ascii(a->entries) ? default_charset(os) : a->charset};
}

bool same_stored_name(const std::string& a, const std::string& b, bool fold_case) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (fold_case) {
      if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
      if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    }
    if (x != y) return false;
  }
  return true;
}

// The entry an input becomes, apart from what the data decides.
Entry entry_for(const AddInput& in, const Style& s) {
  Entry e;
  e.os_id = s.os_id;
  e.path = in.stored;
  e.mtime = in.info.mtime;
  e.mtime_is_local = false;
  e.is_dir = in.info.is_dir && in.link_target.empty();
  if (kWindows) {
    e.dos_attr = static_cast<uint8_t>(in.info.dos_attr & 0x37);  // RO, hidden, system, dir, archive
    if (e.is_dir) e.dos_attr |= 0x10;
    InputDetails d = input_details(in.source);
    e.win_ctime = d.win_ctime;
    e.win_mtime = d.win_mtime;
    e.win_atime = d.win_atime;
  } else {
    e.dos_attr = e.is_dir ? 0x10 : 0x20;
    e.unix_mode = in.info.unix_mode;
    InputDetails d = input_details(in.source);
    e.unix_uid = d.unix_uid;
    e.unix_gid = d.unix_gid;
    if (!in.link_target.empty()) {
      e.symlink_target = in.link_target;
      e.unix_mode = 0120777;
    }
  }
  return e;
}

std::string describe(const Entry& e, bool replaced) {
  std::string s = replaced ? "replaced " : "added    ";
  s += e.is_dir ? std::string("folder ") : std::string(e.method_id) + " ";
  s += printable(e.path);
  if (e.is_dir) s += "/";
  if (!e.is_dir && e.symlink_target.empty())
    s += "  " + std::to_string(e.original_size) + " -> " + std::to_string(e.packed_size);
  return s + "\n";
}

int run_add(const ParsedCommand& c, CommandIo& io) {
  if (c.archive.empty()) throw Error(kErrUsage, "no archive named");
  // "a arc.lzh folder/": a lone folder is what to add, not a base folder.
  std::string base = c.base;
  std::vector<std::string> names = c.names;
  if (names.empty() && !base.empty()) names.push_back(std::exchange(base, std::string()));
  if (names.empty()) throw Error(kErrUsage, "no files to add");
  AddOptions opt = parse_options(c);

  // The old archive, if any; a file that is there but is no archive is
  // never overwritten (open_archive refuses it).
  OpenedArchive old;
  FileInfo st = fs::stat(c.archive, true);
  if (st.exists && st.is_dir) throw Error(kErrOpenArchive, c.archive + " is a folder");
  bool have_old = st.exists && st.size > 0;
  if (have_old) {
    old = open_archive(c.archive);
    refuse_damaged(old.archive, c.archive);
  }

  CollectedInputs collected = collect_inputs({base, names, opt.full_paths, c.archive});
  io.text += collected.notes;
  const Style style = style_for(have_old ? &old.archive : nullptr);
  opt.write.charset = style.charset;
  for (const AddInput& in : collected.inputs)
    if (to_utf8(from_utf8(in.stored, style.charset), style.charset) != in.stored)
      io.text += "stored with '?' for what the archive's charset cannot hold: " + printable(in.stored) + "\n";
  const bool fold_new = style.os_id != 'U';

  // A name given twice (or reached twice) is stored once, from its last source.
  std::vector<AddInput> inputs;
  for (auto& in : collected.inputs) {
    bool dup = false;
    for (auto& have : inputs)
      if (same_stored_name(have.stored, in.stored, fold_new)) have = in, dup = true;
    if (!dup) inputs.push_back(std::move(in));
  }

  // Which input takes each old entry's place: the first old entry of the
  // same name is replaced where it stands, later ones of that name go.
  constexpr int kKeep = -1, kDrop = -2;
  std::vector<int> replaced_by(have_old ? old.archive.entries.size() : 0, kKeep);
  std::vector<bool> placed(inputs.size(), false);
  uint64_t total = 0;
  for (size_t i = 0; i < inputs.size(); ++i) {
    if (!inputs[i].info.is_dir) total += inputs[i].info.size;
    for (size_t k = 0; k < replaced_by.size(); ++k) {
      const Entry& e = old.archive.entries[k];
      if (replaced_by[k] != kKeep || !same_stored_name(e.path, inputs[i].stored, entry_folds_case(e)))
        continue;
      replaced_by[k] = placed[i] ? kDrop : static_cast<int>(i);
      placed[i] = true;
    }
  }
  for (size_t k = 0; k < replaced_by.size(); ++k)
    if (replaced_by[k] == kKeep) {
      const Entry& e = old.archive.entries[k];
      total += e.data_offset + e.packed_size - e.header_offset;
    }
  // A self-extracting archive keeps its program around it.
  std::optional<SfxFrame> frame;
  if (have_old)
    if (auto program = program_of(*old.file, old.archive)) frame.emplace(std::move(*program));

  ProgressMeter pm(io.progress, total);
  ArchiveRewrite rw(c.archive);
  if (frame) frame->write_head(rw.out());
  std::string report;
  auto write_input = [&](size_t i, bool replacing) {
    const AddInput& in = inputs[i];
    Entry e = entry_for(in, style);
    Entry done = e.is_dir || !e.symlink_target.empty()
                     ? write_empty_entry(rw.out(), e, opt.write, pm)
                     : write_file_entry(rw.out(), e, in.source, in.source, opt.write, pm);
    report += describe(done, replacing);
  };
  if (have_old) {
    for (size_t k = 0; k < replaced_by.size(); ++k) {
      if (replaced_by[k] >= 0)
        write_input(static_cast<size_t>(replaced_by[k]), true);
      else if (replaced_by[k] == kKeep)
        rw.copy_entry(*old.file, old.archive.entries[k], pm);
    }
  }
  for (size_t i = 0; i < inputs.size(); ++i)
    if (!placed[i]) write_input(i, false);
  rw.write_end_mark();
  if (frame) frame->write_tail(rw.out());
  old.file.reset();  // Windows renames only over a closed file
  rw.commit();
  io.text += report;
  return kOk;
}

}  // namespace

int cmd_add(const ParsedCommand& c, CommandIo& io) { return run_add(c, io); }

}  // namespace lha
