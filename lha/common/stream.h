// Byte streams the codecs and the archive reader/writer talk through.
#pragma once
#include <cstddef>
#include <cstdint>

namespace lha {

class InStream {
 public:
  virtual ~InStream() = default;
  // Reads up to n bytes; returns how many were read, 0 only at the end.
  virtual size_t read(uint8_t* buf, size_t n) = 0;
};

class OutStream {
 public:
  virtual ~OutStream() = default;
  // Writes all n bytes or throws lha::Error(kErrWrite).
  virtual void write(const uint8_t* buf, size_t n) = 0;
};

}  // namespace lha
