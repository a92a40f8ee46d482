// The safe rewrite and the entry writer; see archive_write.h.
//
// Compression goes straight into the temporary archive, so memory stays
// bounded whatever the file size. When the packed bytes reach the original
// size we stop at once, cut the file back to where the data began and store
// the file instead (-lh0-), reading it a second time.
#include "lha/archive/archive_write.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "lha/archive/archive.h"
#include "lha/common/result.h"
#include "lha/format/crc16.h"
#include "lha/sys/write_platform.h"

namespace lha {
namespace {

constexpr size_t kChunk = 64 * 1024;

// Thrown from inside the encoder when its output stops paying off.
struct NotSmaller {};

// Adds a write to the total before passing it on, so the write that reaches the limit never gets
// to out_. With a limit of 100, writes of 60 and 40 bytes leave 60 in out_ and throw on the
// second.
class LimitedOut final : public OutStream {
 public:
  LimitedOut(OutStream& out, uint64_t limit) : out_(out), limit_(limit) {}
  void write(const uint8_t* buf, size_t n) override {
    written_ += n;
    if (written_ >= limit_) throw NotSmaller{};
    out_.write(buf, n);
  }
  uint64_t written() const { return written_; }

 private:
  OutStream& out_;
  uint64_t limit_;
  uint64_t written_ = 0;
};

// What one pass over the source produced; crc covers the original bytes, not the packed ones.
struct DataResult {
  uint64_t original = 0;
  uint64_t packed = 0;
  uint16_t crc = 0;
};

// Turns a failed read into kErrReadInput with the shown name, so a bad source is told apart from a
// failed write to the archive.
size_t read_some(File& in, uint8_t* buf, size_t n, const std::string& shown) {
  try {
    return in.read(buf, n);
  } catch (const Error& e) {
    throw Error(kErrReadInput, "cannot read " + shown + " (" + e.what() + ")");
  }
}

DataResult store(File& in, OutStream& out, const std::string& name, ProgressMeter& pm,
                 const std::string& shown) {
  DataResult r;
  std::vector<uint8_t> buf(kChunk);
  // An abandoned compress pass may have left the file position anywhere.
  in.seek(0);
  while (size_t k = read_some(in, buf.data(), buf.size(), shown)) {
    r.crc = crc16(r.crc, buf.data(), k);
    out.write(buf.data(), k);
    r.original += k;
    pm.advance(name, k);
  }
  r.packed = r.original;
  return r;
}

DataResult compress(File& in, OutStream& out, Method m, Level level, uint64_t limit,
                    const std::string& name, ProgressMeter& pm, const std::string& shown) {
  DataResult r;
  LimitedOut limited(out, limit);
  auto enc = make_encoder(m, level, limited);
  std::vector<uint8_t> buf(kChunk);
  in.seek(0);
  while (size_t k = read_some(in, buf.data(), buf.size(), shown)) {
    r.crc = crc16(r.crc, buf.data(), k);
    enc->write(buf.data(), k);
    r.original += k;
    pm.advance(name, k);
  }
  // The encoder may still hold output, so written() counts everything only after finish, which can
  // itself throw NotSmaller.
  enc->finish();
  r.packed = limited.written();
  return r;
}

void set_method(Entry& e, Method m) {
  e.method = m;
  std::memcpy(e.method_id, method_name(m), 5);
  e.method_id[5] = 0;
}

// A name for the temporary file that no one else picks: the archive's own
// name (so it is recognisable) and a few random digits.
std::string temp_name(const std::string& target, unsigned attempt) {
  static unsigned counter = 0;
  auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  uint64_t x = static_cast<uint64_t>(now) ^ (uint64_t{++counter} << 40) ^
               (reinterpret_cast<uintptr_t>(&counter) << 8) ^ attempt * 0x9E3779B97F4A7C15ull;
  x ^= x >> 29;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 32;
  char hex[9];
  // Takes the low 32 bits of x as eight digits, lowest four bits first. The name only extends
  // target, so the file lands in the same folder and the later rename stays inside it.
  for (int i = 0; i < 8; ++i) hex[i] = "0123456789abcdef"[(x >> (i * 4)) & 15];
  hex[8] = 0;
  return target + "." + hex + ".tmp";
}

}  // namespace

// Reports never go backwards: with shown_ at 500 and done_ set back to 200, an advance of 100
// stays silent until done_ is at 500 again. An advance of 0 still reports, which announces a name
// before its data. A false from update cancels the work by exception.
void ProgressMeter::advance(const std::string& name, uint64_t n) {
  done_ += n;
  if (!progress_) return;
  if (done_ < shown_ && n != 0) return;  // catching up after rewind_to
  if (done_ > shown_) shown_ = done_;
  if (!progress_->update(name, shown_, total_ < shown_ ? shown_ : total_))
    throw Error(kErrCancelled, "cancelled");
}

namespace {

// UNLHA_WAIT: seconds, fractions allowed; nullopt when unset.
std::optional<double> wait_limit() {
  const std::optional<std::string> v = environment_value("UNLHA_WAIT");
  if (!v || v->empty()) return std::nullopt;
  char* end = nullptr;
  double s = std::strtod(v->c_str(), &end);
  if (*end != 0 || !(s >= 0) || s > 1e9)
    throw Error(kErrUsage, "UNLHA_WAIT=" + *v + " is no number of seconds");
  return s;
}

}  // namespace

std::unique_ptr<WriteLock> lock_writers(const std::string& archive, Progress* progress,
                                        const std::function<void(const std::string&)>& say) {
  using clock = std::chrono::steady_clock;
  const std::optional<double> limit = wait_limit();
  const clock::time_point start = clock::now();
  const std::string waiting = "waiting for another command writing " + archive;
  bool said = false;
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    std::unique_ptr<WriteLock> held;
    switch (try_write_lock(archive, &held)) {
      case LockTry::kTaken: return held;
      case LockTry::kNoLockFile: return nullptr;
      case LockTry::kBusy: break;
    }
    const std::chrono::duration<double> waited = clock::now() - start;
    if (limit && waited.count() >= *limit) {
      char secs[32];
      std::snprintf(secs, sizeof secs, "%.1f", waited.count());
      throw Error(kErrBusy, "another command is writing " + archive + "; gave up after " + secs +
                                " s (UNLHA_WAIT), and the archive is left as it is");
    }
    if (!said && waited >= std::chrono::milliseconds(500)) {
      said = true;
      if (say) say(waiting + "\n");
    }
    if (progress && waited >= std::chrono::milliseconds(500) && !progress->update(waiting, 0, 1))
      throw Error(kErrCancelled, "cancelled while waiting for another command writing " + archive);
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(4));
  }
}

ArchiveRewrite::ArchiveRewrite(const std::string& target) : target_(target) {
  out_ = fs::create_unnamed(target);
  if (!out_) out_ = create_named_temp();
}

std::unique_ptr<File> ArchiveRewrite::create_named_temp() {
  std::unique_ptr<File> f;
  std::string why;
  for (unsigned attempt = 0; attempt < 64 && !f; ++attempt) {
    temp_ = temp_name(target_, attempt);
    f = fs::create_new(temp_);
    if (!f) why = fs::last_error_text();  // before the stat sets its own
    if (!f && !fs::stat(temp_).exists) break;  // not a clash: the folder refuses
  }
  if (!f) {
    temp_.clear();
    throw Error(kErrWrite, "cannot create a temporary file next to " + target_ + " (" + why + ")");
  }
  on_interrupt_.hold(temp_);
  return f;
}

ArchiveRewrite::~ArchiveRewrite() {
  if (committed_) return;
  out_.reset();
  if (!temp_.empty()) fs::remove(temp_);
}

// Copies the bytes from begin up to, not including, end; a source that runs out earlier throws
// instead of leaving a short entry.
void ArchiveRewrite::copy_range(File& src, uint64_t begin, uint64_t end, const std::string& name,
                                ProgressMeter& pm) {
  std::vector<uint8_t> buf(kChunk);
  uint64_t pos = begin;
  src.seek(pos);
  while (pos < end) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(buf.size(), end - pos));
    size_t k = src.read(buf.data(), want);
    if (k == 0) throw Error(kErrBadHeader, "the archive ends inside " + name);
    out_->write(buf.data(), k);
    pos += k;
    pm.advance(name, k);
  }
}

// Header and packed data go over as one unchanged stretch, so nothing is decoded or encoded again.
void ArchiveRewrite::copy_entry(File& src, const Entry& e, ProgressMeter& pm) {
  pm.advance(e.path, 0);
  copy_range(src, e.header_offset, e.data_offset + e.packed_size, e.path, pm);
}

void ArchiveRewrite::write_end_mark() {
  const uint8_t zero = 0;
  out_->write(&zero, 1);
}

// The unnamed file could not be linked: its bytes go to a named temporary,
// which takes its place.
void ArchiveRewrite::copy_to_named() {
  std::unique_ptr<File> named = create_named_temp();
  std::vector<uint8_t> buf(kChunk);
  const uint64_t size = out_->size();
  for (uint64_t pos = 0; pos < size;) {
    size_t k = read_at(*out_, pos, buf.data(), static_cast<size_t>(std::min<uint64_t>(kChunk, size - pos)));
    if (k == 0) throw Error(kErrWrite, "the new archive of " + target_ + " ends early");
    named->write(buf.data(), k);
    pos += k;
  }
  named->flush();
  out_ = std::move(named);
}

bool ArchiveRewrite::commit(std::optional<uint32_t> mode) {
  out_->flush();
  if (temp_.empty()) {
    // Unnamed: linked under a temporary name first, as a rename cannot take
    // a descriptor and a link cannot replace a file.
    for (unsigned attempt = 0; attempt < 64 && temp_.empty(); ++attempt) {
      std::string name = temp_name(target_, attempt);
      if (out_->link_as(name)) {
        temp_ = std::move(name);
        on_interrupt_.hold(temp_);
      } else if (!fs::stat(name).exists) {
        break;  // no clash: this system links no unnamed file (no /proc, say)
      }
    }
    if (temp_.empty()) copy_to_named();
  }
  out_.reset();  // closed before the rename: Windows cannot rename an open file
  FileInfo old = fs::stat(target_, true);
  if (mode)
    fs::set_unix_mode(temp_, *mode);
  else if (old.exists && old.unix_mode)
    fs::set_unix_mode(temp_, old.unix_mode & 07777);
  // On Windows a reader holding the old archive without sharing deletion
  // (the DLL's kept file, released within a tenth of a second of its last
  // call) makes the rename fail for a moment: try again for a while.
  bool renamed = fs::rename_replace(temp_, target_);
  for (int retry = 0; kWindows && !renamed && retry < 200 && fs::stat(temp_).exists; ++retry) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    renamed = fs::rename_replace(temp_, target_);
  }
  if (!renamed)
    throw Error(kErrWrite, "cannot replace " + target_ + " (the new archive was not put in place)");
  committed_ = true;
  on_interrupt_.release();
  return sync_folder_of(target_);
}

void refuse_damaged(const Archive& a, const std::string& path) {
  if (a.damage == kOk) return;
  // Relies on damaged holding at least one place whenever damage is set.
  const Damage& d = a.damaged.front();
  throw Error(a.damage, "the archive " + path + " is damaged and is left as it is (at offset " +
                            std::to_string(d.offset) + ": " + d.why +
                            "); to get its entries out, extract them with x, or make a new "
                            "archive of them with c");
}

// Writes a provisional header, then the data, then the header again in place, since packed size
// and CRC are known only after the data.
Entry write_file_entry(File& out, Entry e, const std::string& source, const std::string& shown,
                       const EntryWriteOptions& o, ProgressMeter& pm) {
  auto in = fs::open_read(source);
  if (!in) throw Error(kErrReadInput, "cannot read " + shown + " (" + fs::last_error_text() + ")");
  uint64_t size;
  try {
    size = in->size();
  } catch (const Error& err) {
    throw Error(kErrReadInput, "cannot read " + shown + " (" + err.what() + ")");
  }
  pm.advance(e.path, 0);

  // An empty file skips the encoder: with a limit of 0 its first write would throw.
  Method m = size == 0 ? Method::kLh0 : o.method;
  e.is_dir = false;
  e.original_size = size;
  e.packed_size = 0;
  e.crc = 0;
  set_method(e, m);
  const uint64_t header_at = out.tell();
  const uint32_t header_len = write_header(out, e, o.header_level, o.charset);
  const uint64_t data_at = out.tell();
  const uint64_t done_before = pm.done();

  DataResult r;
  bool stored = is_stored(m);
  if (!stored) {
    try {
      r = compress(*in, out, m, o.level, size, e.path, pm, shown);
      // Here packed is below size, but it can still reach original when fewer bytes were read:
      // size 1000, 300 read, 310 packed.
      stored = r.packed >= r.original;  // the file grew while we read it
    } catch (const NotSmaller&) {
      stored = true;
    }
    if (stored) {
      // Truncating alone does not move the position; the stored bytes must start where the packed
      // ones did.
      out.seek(data_at);
      out.truncate(data_at);
      pm.rewind_to(done_before);
    }
  }
  if (stored) {
    r = store(*in, out, e.path, pm, shown);
    set_method(e, Method::kLh0);
  }
  // Sizes and CRC come from the pass whose data was kept, not from the size taken at opening.
  e.original_size = r.original;
  e.packed_size = r.packed;
  e.crc = r.crc;

  const uint64_t end = out.tell();
  out.seek(header_at);
  // A header of another length would overlap the data or leave a gap before it.
  if (write_header(out, e, o.header_level, o.charset) != header_len)
    throw Error(kErrReadInput, shown + " changed while it was read");
  out.seek(end);
  // Fills in where the entry now lies, so the result can be used like one read from the archive.
  e.level = static_cast<uint8_t>(o.header_level);
  e.header_offset = header_at;
  e.data_offset = data_at;
  e.header_size = header_len;
  return e;
}

Entry write_empty_entry(File& out, Entry e, const EntryWriteOptions& o, ProgressMeter& pm) {
  pm.advance(e.path, 0);
  set_method(e, Method::kLhd);
  e.original_size = e.packed_size = 0;
  e.crc = 0;
  e.header_offset = out.tell();
  e.header_size = write_header(out, e, o.header_level, o.charset);
  e.data_offset = e.header_offset + e.header_size;
  e.level = static_cast<uint8_t>(header_level_for(e, o.header_level));
  return e;
}

}  // namespace lha
