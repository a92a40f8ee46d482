// Files read and compressed ahead of the archive writer; see entry_writer.h.
#include "lha/archive/entry_writer.h"

#include <algorithm>
#include <cstdint>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <system_error>

#include "lha/common/result.h"
#include "lha/encode/encoder.h"
#include "lha/format/crc16.h"
#include "lha/format/header_io.h"
#include "lha/sys/fs.h"

namespace lha {
namespace {

constexpr size_t kAheadBytes = 16u << 20;  // read ahead and not yet written
constexpr size_t kAheadFiles = 1024;
constexpr size_t kFileCost = 4096;  // the least a file counts against kAheadBytes
constexpr unsigned kMaxThreads = 8;  // packing at once, the writer's own included

// A file's entry data, ready to follow its header.
struct Packed {
  std::vector<uint8_t> data;  // compressed, or the file's own bytes
  uint64_t original = 0;
  uint16_t crc = 0;
  bool stored = false;
  bool grew = false;  // past kWholeMax since it was seen: streamed at its turn
  std::exception_ptr error;
};

// What one packing thread keeps from file to file.
struct Scratch {
  std::unique_ptr<WholeEncoder> enc;
  std::vector<uint8_t> raw;  // up to kWholeMax + 1 bytes: the file, and one more
};

bool read_ahead(const FileToWrite& f) { return f.size <= kWholeMax; }
size_t cost(const FileToWrite& f) { return std::max<size_t>(kFileCost, static_cast<size_t>(f.size)); }

void pack(const FileToWrite& f, const EntryWriteOptions& o, Scratch& s, Packed& p) {
  try {
    auto in = fs::open_read(f.source);
    if (!in) throw Error(kErrReadInput, "cannot read " + f.source + " (" + fs::last_error_text() + ")");
    // Reads of 64 KiB or more go straight into raw, past the file's buffer.
    const size_t want = std::min(kWholeMax, std::max<size_t>(static_cast<size_t>(f.size), 1u << 16));
    if (s.raw.size() <= want) s.raw.resize(want + 1);
    size_t n = 0;
    for (;;) {
      if (n == s.raw.size()) s.raw.resize(std::min(kWholeMax + 1, 2 * n));
      size_t k;
      try {
        k = in->read(s.raw.data() + n, s.raw.size() - n);
      } catch (const Error& e) {
        throw Error(kErrReadInput, "cannot read " + f.source + " (" + e.what() + ")");
      }
      if (k == 0) break;
      n += k;
      if (n > kWholeMax) {
        p.grew = true;
        return;
      }
    }
    p.original = n;
    p.crc = crc16(0, s.raw.data(), n);
    if (n > 0 && !is_stored(o.method)) {
      if (!s.enc) s.enc = std::make_unique<WholeEncoder>(o.method, o.level);
      s.enc->encode(s.raw.data(), n, p.data);
      if (p.data.size() < n) return;
    }
    p.stored = true;
    p.data.assign(s.raw.begin(), s.raw.begin() + static_cast<std::ptrdiff_t>(n));
  } catch (...) {
    p.error = std::current_exception();
  }
}

}  // namespace

// Files are taken in order: `next` is the first no thread has taken, `written`
// the first not yet written. A worker takes a batch of files from next on
// while they are small and what lies between written and next stays within
// bounds, and hands the batch over at once; the writer packs its file itself
// when no worker has taken it yet. A worker that found no room waits until
// there is room for a batch again, not one file: one file written must not
// wake every worker for one more.
struct EntryWriter::Shared {
  Shared(const EntryWriteOptions& opt, std::vector<FileToWrite> f)
      : o(opt), files(std::move(f)), slots(std::min(files.size(), kAheadFiles)) {}

  struct Slot {
    Packed p;
    bool taken = false, done = false;
  };
  Slot& slot(size_t i) { return slots[i % slots.size()]; }
  bool can_take(size_t fill) const {
    return next < files.size() && read_ahead(files[next]) &&
           next < written + slots.size() / fill &&
           (ahead == 0 || ahead + cost(files[next]) <= kAheadBytes / fill);
  }
  // Under the lock: claims files[next].
  void take() {
    ahead += cost(files[next]);
    slot(next++).taken = true;
  }

  const EntryWriteOptions o;
  const std::vector<FileToWrite> files;
  std::vector<Slot> slots;  // a ring over the files read ahead
  size_t next = 0, written = 0, ahead = 0;
  size_t idle = 0;                // workers waiting for room
  size_t wanted = SIZE_MAX;       // the file the writer waits for
  bool stop = false;
  Scratch own;  // the writer's
  std::mutex m;
  std::condition_variable work;   // for the workers: room, or stop
  std::condition_variable ready;  // for the writer: its file packed
};

namespace {

constexpr size_t kBatchFiles = 64;
constexpr size_t kBatchBytes = 128u << 10;

void work(EntryWriter::Shared& s) {
  Scratch scratch;
  std::unique_lock lock(s.m);
  for (;;) {
    if (!s.stop && !s.can_take(1)) {
      if (s.next < s.files.size() && !read_ahead(s.files[s.next]))
        scratch = Scratch{};  // a large file streams next: its chunks get the memory
      ++s.idle;
      s.work.wait(lock, [&] { return s.stop || s.can_take(2); });
      --s.idle;
    }
    if (s.stop) return;
    const size_t first = s.next;
    size_t bytes = 0;
    while (s.next - first < kBatchFiles && bytes < kBatchBytes && s.can_take(1)) {
      bytes += cost(s.files[s.next]);
      s.take();
    }
    const size_t last = s.next;
    lock.unlock();
    for (size_t i = first; i < last; ++i) pack(s.files[i], s.o, scratch, s.slot(i).p);
    lock.lock();
    for (size_t i = first; i < last; ++i) s.slot(i).done = true;
    if (s.wanted >= first && s.wanted < last) s.ready.notify_one();
  }
}

void set_method(Entry& e, Method m) {
  e.method = m;
  std::memcpy(e.method_id, method_name(m), 5);
  e.method_id[5] = 0;
}

}  // namespace

EntryWriter::EntryWriter(const EntryWriteOptions& o, std::vector<FileToWrite> files)
    : s_(std::make_unique<Shared>(o, std::move(files))) {
  size_t small = 0;
  for (const FileToWrite& f : s_->files) small += read_ahead(f);
  const size_t by_memory = std::max<size_t>(1, kEncodeBudget / chunk_bytes(o.level));
  const size_t threads = std::min<size_t>({fs::usable_cores(), kMaxThreads, by_memory, small});
  for (size_t k = 1; k < threads; ++k) {
    try {
      workers_.emplace_back([s = s_.get()] { work(*s); });
    } catch (const std::system_error&) {
      break;  // fewer workers; the writer packs what none takes
    }
  }
}

EntryWriter::~EntryWriter() {
  {
    std::lock_guard lock(s_->m);
    s_->stop = true;
  }
  s_->work.notify_all();  // a worker busy packing sees stop when it is done
  for (std::thread& t : workers_) t.join();
}

Entry EntryWriter::write(File& out, Entry e, ProgressMeter& pm) {
  Shared& s = *s_;
  std::unique_lock lock(s.m);
  const size_t i = s.written;
  if (i >= s.files.size()) throw Error(kErrInternal, "more files written than planned");
  const FileToWrite& f = s.files[i];
  Packed p;
  bool streamed = !read_ahead(f);
  if (!streamed) {
    Shared::Slot& slot = s.slot(i);
    if (!slot.taken) {
      s.take();  // no worker has it: pack it here
      lock.unlock();
      pack(f, s.o, s.own, slot.p);
      lock.lock();
      slot.done = true;
    }
    s.wanted = i;
    s.ready.wait(lock, [&] { return slot.done; });
    s.wanted = SIZE_MAX;
    p = std::move(slot.p);
    slot = Shared::Slot{};
    s.ahead -= cost(f);
    streamed = p.grew;
  }
  lock.unlock();
  // A large file streams alone; the workers wait until it is written.
  auto finish = [&] {
    lock.lock();
    s.written = i + 1;
    if (s.next == i) s.next = i + 1;
    const bool wake = s.idle > 0 && s.can_take(2);
    lock.unlock();
    if (wake) s.work.notify_all();
  };
  if (streamed) {
    s.own = Scratch{};
    Entry done = write_file_entry(out, std::move(e), f.source, f.source, s.o, pm);
    finish();
    return done;
  }
  finish();
  if (p.error) std::rethrow_exception(p.error);

  pm.advance(e.path, 0);
  e.is_dir = false;
  set_method(e, p.stored ? Method::kLh0 : s.o.method);
  e.original_size = p.original;
  e.packed_size = p.data.size();
  e.crc = p.crc;
  e.level = static_cast<uint8_t>(s.o.header_level);
  e.header_offset = out.tell();
  e.header_size = write_header(out, e, s.o.header_level, s.o.charset);
  e.data_offset = out.tell();
  if (!p.data.empty()) out.write(p.data.data(), p.data.size());
  pm.advance(e.path, p.original);
  return e;
}

}  // namespace lha
