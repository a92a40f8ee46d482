// A minimal walk over the headers of an LHA archive held in memory (levels
// 0-2): where each entry's data is, its sizes and CRC. Test and benchmark
// helper only, so the decoders can be checked without the archive reader.
#pragma once
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "lha/common/stream.h"
#include "lha/format/method.h"
#include "tests/fuzz/mem_file.h"

namespace lzh_walk {

struct RawEntry {
  std::string method_id;
  lha::Method method = lha::Method::kUnknown;
  int level = 0;
  uint8_t os_id = 0;
  std::string name;
  uint64_t data_offset = 0, packed = 0, original = 0;
  uint16_t crc = 0;
};

inline std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary | std::ios::ate);
  std::vector<uint8_t> b(f ? static_cast<size_t>(f.tellg()) : 0);
  f.seekg(0);
  f.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(b.size()));
  return b;
}

inline uint32_t le(const std::vector<uint8_t>& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | b.at(at + i);
  return v;
}

inline bool looks_like_header(const std::vector<uint8_t>& b, size_t p) {
  if (p + 22 > b.size() || b[p + 2] != '-' || b[p + 6] != '-' || b[p + 20] > 2) return false;
  return lha::parse_method(std::string(b.begin() + p + 2, b.begin() + p + 7)) !=
         lha::Method::kUnknown;
}

// Entries in order; stops at the end mark or at the first thing it cannot read.
inline std::vector<RawEntry> walk(const std::vector<uint8_t>& b) {
  std::vector<RawEntry> out;
  size_t p = 0;
  while (p < b.size() && !looks_like_header(b, p)) ++p;  // skip a self-extracting stub
  try {
    while (p + 22 <= b.size() && b[p] != 0 && looks_like_header(b, p)) {
      RawEntry e;
      e.method_id.assign(b.begin() + p + 2, b.begin() + p + 7);
      e.method = lha::parse_method(e.method_id);
      e.packed = le(b, p + 7, 4);
      e.original = le(b, p + 11, 4);
      e.level = b[p + 20];
      size_t ext = 0, ext_end = 0;
      if (e.level < 2) {
        const size_t hs = b[p], nlen = b[p + 21];
        e.name.assign(b.begin() + p + 22, b.begin() + p + 22 + nlen);
        e.crc = static_cast<uint16_t>(le(b, p + 22 + nlen, 2));
        if (e.level == 1) e.os_id = b.at(p + 24 + nlen);
        e.data_offset = p + 2 + hs;
        if (e.level == 1) {
          ext = p + hs;  // the first extended size ends the base header
          ext_end = e.data_offset;
        }
      } else {
        e.crc = static_cast<uint16_t>(le(b, p + 21, 2));
        e.os_id = b[p + 23];
        e.data_offset = p + le(b, p, 2);
        ext = p + 24;
        ext_end = p + 26;
      }
      if (ext) {
        // Extended headers: [size 2] then [type][data][next size 2]...
        size_t size = le(b, ext, 2), q = ext_end;
        while (size) {
          if (size < 3) throw 0;
          if (b.at(q) == 1) e.name.assign(b.begin() + q + 1, b.begin() + q + size - 2);
          q += size;
          if (e.level == 1) e.packed -= size;
          size = le(b, q - 2, 2);
        }
        if (e.level == 1) e.data_offset = q;
        // OS-9/68k writes a level-2 size 2 short of its extended headers.
        if (e.level == 2 && q > e.data_offset) e.data_offset = q;
      }
      if (e.data_offset + e.packed > b.size()) break;
      out.push_back(e);
      p = e.data_offset + e.packed;
    }
  } catch (...) {
  }
  return out;
}

using lha_fuzz::MemIn;  // an InStream over a byte range

}  // namespace lzh_walk
