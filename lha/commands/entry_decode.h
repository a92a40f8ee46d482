// The decode loop that "x", "e", "t" and "p" share: an entry's data decoded a
// chunk at a time (on a helper thread where that pays), its CRC checked, each
// chunk handed to the caller, with byte counts for the progress sink.
#pragma once
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lha/archive/archive.h"
#include "lha/common/progress.h"
#include "lha/common/result.h"
#include "lha/common/stream.h"
#include "lha/format/crc16.h"
#include "lha/format/macbinary.h"
#include "lha/sys/fs.h"

namespace lha {

inline constexpr size_t kChunk = 1 << 16;

// Byte counts for the progress sink; remembers a cancel request. A worker
// thread's tracker only adds its bytes to a shared count, which the thread
// that owns the sink reports.
class Tracker {
 public:
  // With shared, the owner's own bytes go into the shared count too, and
  // what it reports is that count.
  Tracker(Progress* p, uint64_t total, std::atomic<uint64_t>* shared = nullptr)
      : progress_(p), total_(total), shared_(shared) {}
  explicit Tracker(std::atomic<uint64_t>* shared) : progress_(nullptr), total_(0), shared_(shared) {}
  void advance(const std::string& name, size_t n) {
    done_ = shared_ ? shared_->fetch_add(n, std::memory_order_relaxed) + n : done_ + n;
    if (progress_ && !progress_->update(name, done_, total_)) cancelled_ = true;
  }
  // For the owner of the sink: bytes others counted, reported with name.
  void report(const std::string& name, uint64_t done) {
    done_ = done;
    if (progress_ && !progress_->update(name, done_, total_)) cancelled_ = true;
  }
  uint64_t done() const { return done_; }
  bool cancelled() const { return cancelled_; }

 private:
  Progress* progress_;
  uint64_t total_, done_ = 0;
  std::atomic<uint64_t>* shared_ = nullptr;
  bool cancelled_ = false;
};

// An OS/2 folder can be stored as a data entry with the folder attribute (its
// extended attributes are the data); it is a folder all the same.
inline bool is_folder(const Entry& e) {
  return e.is_dir || (e.symlink_target.empty() && (e.dos_attr & 0x10) && e.os_id != 'U');
}

inline bool is_link(const Entry& e) { return !e.symlink_target.empty(); }

// A Unix mode that says link, but no target stored: extraction skips it.
inline bool is_targetless_link(const Entry& e) {
  return !is_link(e) && e.unix_mode && (*e.unix_mode & 0170000) == 0120000;
}

// A large entry decodes on a helper thread, a few chunks ahead, while the
// caller's thread checks the CRC and writes: writing (the kernel's copy and
// page allocation) and the CRC take about half as long as decoding, so
// overlapping them hides most of it. The chunks are the same as decoding
// inline, and the sink and the progress sink are still called here only.
// Below a few chunks a thread costs more than it saves, and on one core it
// only adds a switch between the two threads for every chunk or two.
inline constexpr uint64_t kPipelineMin = 8 * kChunk;

inline bool pipeline_pays(uint64_t size) {
  static const bool several_cores = fs::usable_cores() > 1;
  return size >= kPipelineMin && several_cores;
}

class ChunkPipe {
 public:
  ChunkPipe(Decoder& dec, uint64_t size)
      : dec_(dec), size_(size), buf_(new uint8_t[kSlots * kChunk]) {
    thread_ = std::thread([this] { produce(); });
  }
  ~ChunkPipe() {
    {
      std::lock_guard<std::mutex> lock(m_);
      stop_ = true;  // done, or the caller gave up (a write failed): decode no further
    }
    cv_.notify_all();
    thread_.join();
  }

  // The next chunk (n = 0 at the end); the decoder's error in its place.
  // Valid until release().
  const uint8_t* next(size_t* n) {
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait(lock, [&] { return consumed_ < produced_ || done_; });
    if (consumed_ == produced_) {
      if (error_) std::rethrow_exception(error_);
      *n = 0;
      return nullptr;
    }
    const size_t slot = consumed_ % kSlots;
    *n = len_[slot];
    return buf_.get() + slot * kChunk;
  }
  void release() {
    {
      std::lock_guard<std::mutex> lock(m_);
      ++consumed_;
    }
    cv_.notify_all();
  }

 private:
  static constexpr size_t kSlots = 8;

  void produce() {
    std::exception_ptr error;
    try {
      uint64_t total = 0;
      while (total < size_) {
        {
          std::unique_lock<std::mutex> lock(m_);
          cv_.wait(lock, [&] { return produced_ - consumed_ < kSlots || stop_; });
          if (stop_) break;
        }
        // Only this thread touches the slot at produced_ until it is counted.
        const size_t slot = produced_ % kSlots;
        const size_t want = static_cast<size_t>(std::min<uint64_t>(kChunk, size_ - total));
        const size_t n = dec_.read(buf_.get() + slot * kChunk, want);
        if (n == 0) break;
        total += n;
        {
          std::lock_guard<std::mutex> lock(m_);
          len_[slot] = n;
          ++produced_;
        }
        cv_.notify_all();
      }
    } catch (...) {
      error = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> lock(m_);
      error_ = error;
      done_ = true;
    }
    cv_.notify_all();
  }

  Decoder& dec_;
  const uint64_t size_;
  std::unique_ptr<uint8_t[]> buf_;
  size_t len_[kSlots] = {};
  std::mutex m_;
  std::condition_variable cv_;
  uint64_t produced_ = 0, consumed_ = 0;  // chunks, counted under m_
  bool done_ = false, stop_ = false;
  std::exception_ptr error_;
  std::thread thread_;
};

// Decodes e, handing each chunk to sink; throws Error(kErrData) when the
// data ends early or the CRC does not match.
template <class Sink>
void decode_entry(File& f, const Entry& e, std::vector<uint8_t>& buf, Tracker& t, Sink&& sink) {
  uint64_t total = 0;
  uint16_t crc = 0;
  std::unique_ptr<Decoder> dec;
  if (e.original_size > 0) dec = open_entry(f, e);  // an empty file needs no codec
  std::unique_ptr<ChunkPipe> pipe;
  if (pipeline_pays(e.original_size) && buf.size() == kChunk) {
    try {
      pipe = std::make_unique<ChunkPipe>(*dec, e.original_size);
    } catch (const std::system_error&) {
      // No thread to be had: decode inline.
    }
  }
  if (pipe) {
    while (total < e.original_size) {
      size_t n;
      const uint8_t* p = pipe->next(&n);
      if (n == 0) break;
      crc = crc16(crc, p, n);
      sink(p, n);
      total += n;
      t.advance(e.path, n);
      pipe->release();
    }
    pipe.reset();  // joins the thread before the decoder goes
  } else {
    while (total < e.original_size) {
      size_t want = static_cast<size_t>(std::min<uint64_t>(buf.size(), e.original_size - total));
      size_t n;
      const uint8_t* p = dec->view(want, &n);
      if (!p) {
        n = dec->read(buf.data(), want);
        p = buf.data();
      }
      if (n == 0) break;
      crc = crc16(crc, p, n);
      sink(p, n);
      total += n;
      t.advance(e.path, n);
    }
  }
  if (total != e.original_size) throw Error(kErrData, "the data ends early");
  if (e.crc && crc != *e.crc) throw Error(kErrData, "CRC error");
}

inline std::string data_error_text(const Error& err) {
  std::string what = err.what();
  if (what.empty()) what = result_text(err.code());
  return what;
}

// Writes what a file entry holds: everything, or for a MacLHA entry in
// MacBinary only its data fork. The CRC is the stream's, checked elsewhere.
class ForkFilter {
 public:
  ForkFilter(const Entry& e, OutStream& out)
      : out_(out), total_(e.original_size), active_(e.os_id == 'm' && e.original_size >= 128) {}

  uint64_t written() const { return written_; }

  void write(const uint8_t* p, size_t n) {
    if (!active_) {
      written_ += n;
      return out_.write(p, n);
    }
    if (head_.size() < 128) {
      size_t take = std::min(n, 128 - head_.size());
      head_.insert(head_.end(), p, p + take);
      p += take;
      n -= take;
      if (head_.size() < 128) return;
      if (auto fork = macbinary_data_fork(head_.data(), total_)) keep_ = *fork;
      emit(head_.data(), 128);
    }
    emit(p, n);
  }

 private:
  void emit(const uint8_t* p, size_t n) {
    uint64_t from = std::max(pos_, keep_.offset),
             to = std::min(pos_ + n, keep_.offset + keep_.length);
    if (from < to) {
      out_.write(p + (from - pos_), static_cast<size_t>(to - from));
      written_ += to - from;
    }
    pos_ += n;
  }

  OutStream& out_;
  uint64_t total_, pos_ = 0, written_ = 0;
  bool active_;
  std::vector<uint8_t> head_;
  ByteRange keep_{0, ~0ull};
};

}  // namespace lha
