// Buffering for fs:: files; see file_buffered.h.
#include "lha/sys/file_buffered.h"

#include <algorithm>
#include <cstring>

#include "lha/common/result.h"

namespace lha {

BufferedFile::~BufferedFile() {
  // A destructor cannot report a failed write; callers that care flush().
  try {
    flush_writes();
  } catch (...) {
  }
}

void BufferedFile::flush_writes() {
  if (wbuf_.empty()) return;
  raw_->write_at(wpos_, wbuf_.data(), wbuf_.size());
  size_ = std::max(size_, wpos_ + wbuf_.size());
  wbuf_.clear();
}

size_t BufferedFile::read(uint8_t* buf, size_t n) {
  flush_writes();
  size_t done = 0;
  while (done < n) {
    if (pos_ >= rpos_ && pos_ < rpos_ + rbuf_.size()) {
      size_t at = static_cast<size_t>(pos_ - rpos_);
      size_t k = std::min(n - done, rbuf_.size() - at);
      std::memcpy(buf + done, rbuf_.data() + at, k);
      done += k;
      pos_ += k;
      continue;
    }
    if (n - done >= kBufSize) {  // large request: straight into the caller's buffer
      size_t k = raw_->read_at(pos_, buf + done, n - done);
      if (k == 0) break;
      done += k;
      pos_ += k;
      continue;
    }
    // Reading on from the last buffer: a stream, fetch a lot. After a seek:
    // most likely a header between two entries' data, fetch a little.
    bool sequential = !rbuf_.empty() && pos_ == rpos_ + rbuf_.size();
    size_t want = sequential ? kBufSize : kSmallRead;
    rbuf_.resize(want);
    size_t k = raw_->read_at(pos_, rbuf_.data(), want);
    rbuf_.resize(k);
    rpos_ = pos_;
    if (k == 0) break;
  }
  return done;
}

void BufferedFile::write(const uint8_t* buf, size_t n) {
  if (n == 0) return;
  rbuf_.clear();
  if (!wbuf_.empty() && pos_ != wpos_ + wbuf_.size()) flush_writes();
  if (wbuf_.empty()) wpos_ = pos_;
  if (wbuf_.size() + n > kBufSize) {
    flush_writes();
    if (n >= kBufSize) {
      raw_->write_at(pos_, buf, n);
      pos_ += n;
      size_ = std::max(size_, pos_);
      return;
    }
    wpos_ = pos_;
  }
  wbuf_.insert(wbuf_.end(), buf, buf + n);
  pos_ += n;
}

uint64_t BufferedFile::size() {
  // Asked once per header while listing; the answer only changes through us.
  if (!size_known_) {
    flush_writes();
    size_ = raw_->size();
    size_known_ = true;
  }
  return std::max(size_, wbuf_.empty() ? 0 : wpos_ + wbuf_.size());
}

void BufferedFile::flush() {
  flush_writes();
  raw_->sync();
}

void BufferedFile::truncate(uint64_t size) {
  flush_writes();
  rbuf_.clear();
  raw_->truncate(size);
  size_ = size;
  size_known_ = true;
}

}  // namespace lha
