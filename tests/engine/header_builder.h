// Hand-made LHA headers for tests: each level's base header with a correct
// checksum or CRC, and chains of extended headers, so a test can build a good
// header and then break exactly one thing in it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "lha/format/crc16.h"

namespace testing_lha {

using Bytes = std::string;  // binary

inline void put16(Bytes& b, uint32_t v) {
  b += static_cast<char>(v & 0xFF);
  b += static_cast<char>((v >> 8) & 0xFF);
}
inline void put32(Bytes& b, uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}
inline void put64(Bytes& b, uint64_t v) {
  put32(b, static_cast<uint32_t>(v));
  put32(b, static_cast<uint32_t>(v >> 32));
}
inline Bytes le16(uint32_t v) {
  Bytes b;
  put16(b, v);
  return b;
}

// DOS stamp: time in the low word, date in the high word.
inline uint32_t dos_time(int y, int mo, int d, int h, int mi, int s) {
  return static_cast<uint32_t>((y - 1980) << 25 | mo << 21 | d << 16 | h << 11 | mi << 5 | s / 2);
}

struct Ext {
  uint8_t type;
  Bytes data;
};

// Extended headers as a chain: each is type, data, the size of the next.
inline Bytes chain(const std::vector<Ext>& exts, int width = 2) {
  Bytes out;
  for (size_t i = 0; i < exts.size(); ++i) {
    out += static_cast<char>(exts[i].type);
    out += exts[i].data;
    uint32_t next = i + 1 < exts.size() ? static_cast<uint32_t>(1 + exts[i + 1].data.size() + width) : 0;
    width == 2 ? put16(out, next) : put32(out, next);
  }
  return out;
}
inline uint32_t first_size(const std::vector<Ext>& exts, int width = 2) {
  return exts.empty() ? 0 : static_cast<uint32_t>(1 + exts[0].data.size() + width);
}

inline void set_checksum(Bytes& h) {
  h[0] = static_cast<char>(h.size() - 2);
  uint8_t sum = 0;
  for (size_t i = 2; i < h.size(); ++i) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(h[i]));
  h[1] = static_cast<char>(sum);
}

struct Fields {
  Bytes method = "-lh5-";
  uint32_t packed = 10, original = 20;
  uint32_t time = 0;  // DOS stamp for levels 0/1, Unix seconds for 2/3
  uint8_t attr = 0x20;
  uint16_t crc = 0xBEEF;
  uint8_t os = 'M';
};

// The fields every level starts with after its first two bytes: method,
// stored size, original size, time, attribute (level 2/3: reserved) and level.
inline void put_base(Bytes& h, const Fields& f, uint32_t packed, char level) {
  h += f.method;
  put32(h, packed);
  put32(h, f.original);
  put32(h, f.time);
  h += static_cast<char>(f.attr);
  h += level;
}

// Level 0; `extension` follows the CRC (e.g. the Unix 'U' block).
inline Bytes level0(const Fields& f, const Bytes& name, const Bytes& extension = "") {
  Bytes h(2, '\0');
  put_base(h, f, f.packed, '\0');
  h += static_cast<char>(name.size());
  h += name;
  put16(h, f.crc);
  h += extension;
  set_checksum(h);
  return h;
}

// Level 1; f.packed is the data size, the stored size adds the extensions.
inline Bytes level1(const Fields& f, const Bytes& name, const std::vector<Ext>& exts) {
  Bytes ch = chain(exts);
  Bytes h(2, '\0');
  put_base(h, f, f.packed + static_cast<uint32_t>(ch.size()), '\1');
  h += static_cast<char>(name.size());
  h += name;
  put16(h, f.crc);
  h += static_cast<char>(f.os);
  put16(h, first_size(exts));
  set_checksum(h);
  return h + ch;
}

// Level 2; with_crc puts a 0x00 header-CRC extension first and fills it in.
inline Bytes level2(const Fields& f, std::vector<Ext> exts, bool with_crc = true) {
  if (with_crc) exts.insert(exts.begin(), Ext{0x00, Bytes(2, '\0')});
  Bytes h(2, '\0');
  put_base(h, f, f.packed, '\2');
  put16(h, f.crc);
  h += static_cast<char>(f.os);
  put16(h, first_size(exts));
  h += chain(exts);
  h[0] = static_cast<char>(h.size() & 0xFF);
  h[1] = static_cast<char>(h.size() >> 8);
  if (with_crc) {
    uint16_t c = lha::crc16(0, reinterpret_cast<const uint8_t*>(h.data()), h.size());
    h[27] = static_cast<char>(c & 0xFF);
    h[28] = static_cast<char>(c >> 8);
  }
  return h;
}

inline Bytes level3(const Fields& f, const std::vector<Ext>& exts) {
  Bytes ch = chain(exts, 4);
  Bytes h;
  put16(h, 4);
  put_base(h, f, f.packed, '\3');
  put16(h, f.crc);
  h += static_cast<char>(f.os);
  put32(h, static_cast<uint32_t>(32 + ch.size()));
  put32(h, first_size(exts, 4));
  return h + ch;
}

}  // namespace testing_lha
