// A File over positional reads and writes, with one buffer each way. The
// header reader asks for a few bytes at a time and the codecs for a few KiB;
// both would otherwise cost a system call per request.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lha/sys/fs.h"

namespace lha {

// What an OS file handle must offer; positional, so there is no OS file
// pointer to keep in step with ours.
class RawFile {
 public:
  virtual ~RawFile() = default;
  // Up to n bytes at pos; 0 only at the end. Throws lha::Error on I/O errors.
  virtual size_t read_at(uint64_t pos, uint8_t* buf, size_t n) = 0;
  // All n bytes at pos or throws lha::Error(kErrWrite).
  virtual void write_at(uint64_t pos, const uint8_t* buf, size_t n) = 0;
  virtual uint64_t size() = 0;
  virtual void sync() = 0;
  virtual void truncate(uint64_t size) = 0;
  virtual std::optional<FileStamp> stamp() { return std::nullopt; }
  virtual bool named_by(const std::string&) { return false; }
  virtual bool link_as(const std::string&) { return false; }
};

class BufferedFile final : public File {
 public:
  explicit BufferedFile(std::unique_ptr<RawFile> raw) : raw_(std::move(raw)) {}
  ~BufferedFile() override;

  size_t read(uint8_t* buf, size_t n) override;
  void write(const uint8_t* buf, size_t n) override;
  uint64_t size() override;
  void seek(uint64_t pos) override { pos_ = pos; }
  uint64_t tell() override { return pos_; }
  void flush() override;
  void truncate(uint64_t size) override;
  std::optional<FileStamp> stamp() override { return raw_->stamp(); }
  bool named_by(const std::string& path) override { return raw_->named_by(path); }
  bool link_as(const std::string& path) override {
    flush_writes();
    return raw_->link_as(path);
  }

 private:
  static constexpr size_t kBufSize = 64 * 1024;
  static constexpr size_t kSmallRead = 4 * 1024;
  void flush_writes();

  std::unique_ptr<RawFile> raw_;
  uint64_t pos_ = 0;
  std::vector<uint8_t> rbuf_;  // holds [rpos_, rpos_ + rbuf_.size())
  uint64_t rpos_ = 0;
  std::vector<uint8_t> wbuf_;  // pending bytes for [wpos_, wpos_ + wbuf_.size())
  uint64_t wpos_ = 0;
  // The file's size as last asked, kept up by our own writes. Before the
  // first size() call writes still raise size_, which is then a lower bound
  // that the query replaces.
  uint64_t size_ = 0;
  bool size_known_ = false;
};

}  // namespace lha
