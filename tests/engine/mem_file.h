// A File over bytes in memory, for tests that hand-make archives.
#pragma once
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "lha/sys/fs.h"

namespace testing_lha {

class MemFile final : public lha::File {
 public:
  MemFile() = default;
  explicit MemFile(std::vector<uint8_t> bytes) : data_(std::move(bytes)) {}
  explicit MemFile(const std::string& bytes) : data_(bytes.begin(), bytes.end()) {}

  size_t read(uint8_t* buf, size_t n) override {
    if (pos_ >= data_.size()) return 0;
    n = std::min<size_t>(n, data_.size() - pos_);
    std::memcpy(buf, data_.data() + pos_, n);
    pos_ += n;
    return n;
  }
  void write(const uint8_t* buf, size_t n) override {
    if (pos_ + n > data_.size()) data_.resize(pos_ + n);
    std::memcpy(data_.data() + pos_, buf, n);
    pos_ += n;
  }
  uint64_t size() override { return data_.size(); }
  void seek(uint64_t pos) override { pos_ = static_cast<size_t>(pos); }
  uint64_t tell() override { return pos_; }
  void flush() override {}
  void truncate(uint64_t size) override { data_.resize(static_cast<size_t>(size)); }

  const std::vector<uint8_t>& bytes() const { return data_; }

 private:
  std::vector<uint8_t> data_;
  size_t pos_ = 0;
};

}  // namespace testing_lha
