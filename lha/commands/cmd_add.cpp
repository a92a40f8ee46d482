// "a ARCHIVE [BASE\] FILE...": adds files and folders, replacing entries of the
// same stored name in place and keeping every other entry, in its order, byte
// for byte; u, f, m and c are a with other rules (Verb below). The whole
// archive is written anew beside the old one and only a complete one replaces
// it (archive_write.h), so a failure, a Cancel or a crash at any point leaves
// the old archive as it was.
//
// Names: new archives from the Windows builds hold CP932 names under OS id
// 'M' (what DOS and Windows readers expect); the native build writes UTF-8
// under 'U', which lhasa, 7-Zip and bsdtar on Linux all read back correctly.
// An existing archive keeps its OS id and charset.
#include <algorithm>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>

#include "lha/archive/archive_write.h"
#include "lha/archive/entry_writer.h"
#include "lha/archive/sfx_frame.h"
#include "lha/commands/add_inputs.h"
#include "lha/commands/command.h"
#include "lha/commands/kept_archive.h"
#include "lha/commands/match.h"
#include "lha/commands/selection.h"
#include "lha/common/result.h"
#include "lha/format/text.h"
#include "lha/sys/write_platform.h"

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

// A stored name as it compares: folded to upper case where the archive's
// names compare without case (ASCII only, as DOS and Windows readers do).
std::string name_key(const std::string& name, bool fold_case) {
  std::string k = name;
  if (fold_case)
    for (char& ch : k)
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  return k;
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

// "u", "f", "m" and "c" are "a" with other rules for what goes in:
//   u  an input replaces its entry only when it is newer; new names are added;
//   f  as u, but new names are not added;
//   m  as a, then each file whose entry is safely in the new archive (written,
//      flushed, renamed into place, the rename on the disk) is removed, unless
//      it changed meanwhile; folders go only when that leaves them empty;
//   c  as a with every old entry dropped: a new archive in the old one's place.
enum class Verb { kAdd, kUpdate, kFreshen, kMove, kCreate };

Verb verb_of(char c) {
  switch (c) {
    case 'u': return Verb::kUpdate;
    case 'f': return Verb::kFreshen;
    case 'm': return Verb::kMove;
    case 'c': return Verb::kCreate;
    default: return Verb::kAdd;
  }
}

// Newer by the time the entry keeps. A DOS stamp (levels 0 and 1 without a
// Unix or Windows time) holds local time in two-second steps: a file is newer
// only when its stamp would be, or every u would store it again.
bool newer_than(const FileInfo& f, const Entry& e) {
  if (!e.mtime_is_local) return f.mtime > e.mtime;
  int64_t local = f.mtime + fs::local_utc_offset(f.mtime);
  return (local & ~int64_t{1}) > e.mtime;
}

// What m removes, once the new archive is in place: each file unless it
// changed since it was read (or its entry came out another size), then the
// folders, the deepest first, when nothing is left in them.
int remove_sources(const std::vector<AddInput>& moved,
                   const std::vector<std::optional<FileStamp>>& stamps,
                   const std::vector<uint64_t>& sizes, CommandIo& io) {
  Outcome result;
  std::vector<const AddInput*> folders;
  for (size_t i = 0; i < moved.size(); ++i) {
    const AddInput& in = moved[i];
    if (in.info.is_dir && in.link_target.empty()) {
      folders.push_back(&in);
      continue;
    }
    auto now = file_stamp(in.source, in.link_target.empty());
    if (!stamps[i] || now != stamps[i] || (in.link_target.empty() && now->size != sizes[i])) {
      io.problem("kept " + printable(in.source) + " (it changed while it was added)\n");
      result.add(kWarnSkipped);
    } else if (!fs::remove(in.source)) {
      io.problem("cannot remove " + printable(in.source) + "\n");
      result.add(kErrWrite);
    }
  }
  // A folder's path is longer than any folder's above it.
  std::stable_sort(folders.begin(), folders.end(), [](const AddInput* a, const AddInput* b) {
    return a->source.size() > b->source.size();
  });
  for (const AddInput* in : folders) {
    FileInfo st = fs::stat(in->source, false);
    if (st.is_dir && !st.is_symlink) fs::remove(in->source);  // fails unless empty
  }
  return result.code();
}

int run_add(const ParsedCommand& c, CommandIo& io) {
  const Verb verb = verb_of(c.command);
  if (c.archive.empty()) throw Error(kErrUsage, "no archive named");
  // "a arc.lzh folder/": a lone folder is what to add, not a base folder.
  std::string base = c.base;
  std::vector<std::string> names = c.names;
  if (names.empty() && !base.empty()) names.push_back(std::exchange(base, std::string()));
  // "f arc.lzh" alone freshens every stored file.
  if (names.empty() && verb != Verb::kFreshen) throw Error(kErrUsage, "no files to add");
  AddOptions opt = parse_options(c);
  const bool quiet = c.has("m2");  // no line per entry

  // The old archive, if any; a file that is there but is no archive is
  // never overwritten (open_archive refuses it), nor is a damaged one, not
  // even by c, which would drop what it holds; f needs an archive to freshen.
  const auto lock = lock_for_writing(c, io, c.archive);  // held until the new archive is in place
  OpenedArchive old;
  FileInfo st = fs::stat(c.archive, true);
  if (st.exists && st.is_dir) throw Error(kErrOpenArchive, c.archive + " is a folder");
  bool have_old = st.exists && st.size > 0;
  if (have_old || (verb == Verb::kFreshen && !st.exists)) {
    old = open_archive(c.archive);
    refuse_damaged(old.archive, c.archive);
  }
  const std::vector<Entry>& entries = old.archive.entries;

  // Each input with the name it came from (-1: f's stored files).
  std::vector<AddInput> collected;
  std::vector<int> from;
  if (names.empty()) {
    collected = stored_file_inputs(entries, base, c.archive);
    from.assign(collected.size(), -1);
  }
  for (size_t n = 0; n < names.size(); ++n) {
    CollectedInputs got = collect_inputs({base, {names[n]}, opt.full_paths, c.archive});
    io.problem(got.notes);
    for (AddInput& in : got.inputs) {
      collected.push_back(std::move(in));
      from.push_back(static_cast<int>(n));
    }
  }
  // c makes a new archive: new archives' OS id and charset, not the old one's.
  const Style style = style_for(have_old && verb != Verb::kCreate ? &old.archive : nullptr);
  opt.write.charset = style.charset;
  for (const AddInput& in : collected)
    if (to_utf8(from_utf8(in.stored, style.charset), style.charset) != in.stored)
      io.problem("stored with '?' for what the archive's charset cannot hold: " +
                 printable(in.stored) + "\n");
  const bool fold_new = style.os_id != 'U';

  // A name given twice (or reached twice) is stored once, from its last source.
  std::vector<AddInput> inputs;
  std::vector<int> name_of;
  {
    std::unordered_map<std::string, size_t> slot;  // by name_key: its place in inputs
    slot.reserve(collected.size());
    for (size_t k = 0; k < collected.size(); ++k) {
      auto [at, fresh] = slot.try_emplace(name_key(collected[k].stored, fold_new), inputs.size());
      if (!fresh) {
        inputs[at->second] = std::move(collected[k]);
        name_of[at->second] = from[k];
        continue;
      }
      inputs.push_back(std::move(collected[k]));
      name_of.push_back(from[k]);
    }
  }
  std::vector<AddInput>().swap(collected);

  // Which input takes each old entry's place: the first old entry of the
  // same name is replaced where it stands (u and f: by a newer file only),
  // later ones of that name go with it.
  constexpr int kKeep = -1, kDrop = -2;
  std::vector<int> replaced_by(entries.size(), verb == Verb::kCreate ? kDrop : kKeep);
  std::vector<bool> claimed(entries.size(), verb == Verb::kCreate);
  std::vector<bool> stored(inputs.size(), false);  // has an entry of its name
  std::vector<bool> written(inputs.size(), false);
  const bool newer_only = verb == Verb::kUpdate || verb == Verb::kFreshen;
  // Old entries by name_key, each under the folding of its own OS id: a
  // name is looked up both folded (among the entries that fold) and as it is.
  std::unordered_map<std::string, std::vector<size_t>> by_name[2];  // [folds]
  if (verb != Verb::kCreate)
    for (size_t k = 0; k < entries.size(); ++k) {
      const bool folds = entry_folds_case(entries[k]);
      by_name[folds][name_key(entries[k].path, folds)].push_back(k);
    }
  std::vector<size_t> same;  // the old entries of one input's name, in order
  for (size_t i = 0; i < inputs.size(); ++i) {
    bool replace = false;
    same.clear();
    for (int folds = 0; folds < 2; ++folds) {
      auto it = by_name[folds].find(name_key(inputs[i].stored, folds != 0));
      if (it != by_name[folds].end()) same.insert(same.end(), it->second.begin(), it->second.end());
    }
    std::sort(same.begin(), same.end());
    for (size_t k : same) {
      if (claimed[k]) continue;
      claimed[k] = true;
      if (!stored[i]) {
        stored[i] = true;
        replace = !newer_only || newer_than(inputs[i].info, entries[k]);
        if (replace) replaced_by[k] = static_cast<int>(i);
      } else if (replace) {
        replaced_by[k] = kDrop;
      }
    }
    written[i] = stored[i] ? replace : verb != Verb::kFreshen;
  }
  // f adds nothing: say so for a name none of whose files is in the archive
  // (a shell's *.c brings new files too, so that is no error).
  if (verb == Verb::kFreshen) {
    std::vector<bool> matched(names.size(), false);
    for (size_t i = 0; i < inputs.size(); ++i)
      if (stored[i] && name_of[i] >= 0) matched[static_cast<size_t>(name_of[i])] = true;
    for (size_t n = 0; n < names.size(); ++n)
      if (!matched[n]) io.problem("not in the archive: " + printable(names[n]) + "\n");
  }
  bool changes = false;
  uint64_t total = 0;
  for (size_t i = 0; i < inputs.size(); ++i)
    if (written[i]) {
      changes = true;
      if (!inputs[i].info.is_dir) total += inputs[i].info.size;
    }
  for (size_t k = 0; k < entries.size(); ++k) {
    if (replaced_by[k] == kDrop) changes = true;
    if (replaced_by[k] == kKeep) total += entries[k].data_offset + entries[k].packed_size - entries[k].header_offset;
  }
  if (!changes && newer_only) {
    if (!quiet) io.text += "nothing to do: no file is newer than its entry\n";
    return kOk;
  }
  // What m removes afterwards, as it was before it was read.
  std::vector<std::optional<FileStamp>> stamps;
  if (verb == Verb::kMove)
    for (const AddInput& in : inputs) stamps.push_back(file_stamp(in.source, in.link_target.empty()));

  // A self-extracting archive keeps its program around it.
  std::optional<SfxFrame> frame;
  if (have_old)
    if (auto program = program_of(*old.file, old.archive)) frame.emplace(std::move(*program));

  // The files in the order they are written (in their entries' places, then
  // the new names), for the writer to read ahead.
  auto is_file = [&](size_t i) { return !inputs[i].info.is_dir && inputs[i].link_target.empty(); };
  std::vector<FileToWrite> files;
  for (size_t k = 0; k < entries.size(); ++k)
    if (replaced_by[k] >= 0 && is_file(static_cast<size_t>(replaced_by[k]))) {
      const AddInput& in = inputs[static_cast<size_t>(replaced_by[k])];
      files.push_back({in.source, in.info.size});
    }
  for (size_t i = 0; i < inputs.size(); ++i)
    if (written[i] && !stored[i] && is_file(i)) files.push_back({inputs[i].source, inputs[i].info.size});

  ProgressMeter pm(io.progress, total);
  ArchiveRewrite rw(c.archive);
  EntryWriter writer(opt.write, std::move(files));
  if (frame) frame->write_head(rw.out());
  std::string report;
  std::vector<uint64_t> sizes(inputs.size(), 0);
  auto write_input = [&](size_t i, bool replacing) {
    Entry e = entry_for(inputs[i], style);
    Entry done = is_file(i) ? writer.write(rw.out(), std::move(e), pm)
                            : write_empty_entry(rw.out(), e, opt.write, pm);
    sizes[i] = done.original_size;
    if (!quiet) report += describe(done, replacing);
    if (!quiet && done.level != opt.write.header_level)  // a link asked for at level 0
      report.insert(report.size() - 1, " (at header level 1: level 0 keeps no link)");
  };
  for (size_t k = 0; k < entries.size(); ++k) {
    if (replaced_by[k] >= 0)
      write_input(static_cast<size_t>(replaced_by[k]), true);
    else if (replaced_by[k] == kKeep)
      rw.copy_entry(*old.file, entries[k], pm);
  }
  for (size_t i = 0; i < inputs.size(); ++i)
    if (written[i] && !stored[i]) write_input(i, false);
  rw.write_end_mark();
  if (frame) frame->write_tail(rw.out());
  old.file.reset();  // Windows renames only over a closed file
  const bool on_disk = rw.commit();
  io.text += report;
  if (!on_disk) {
    io.problem(verb == Verb::kMove
                   ? "kept every file: the new archive's folder could not be flushed to the disk\n"
                   : "the new archive is in place, but its folder could not be flushed to the disk\n");
    return kWarnSkipped;
  }
  if (verb != Verb::kMove) return kOk;
  return remove_sources(inputs, stamps, sizes, io);
}

}  // namespace

int cmd_add(const ParsedCommand& c, CommandIo& io) { return run_add(c, io); }

}  // namespace lha
