// PMarc's -pm2- (PMarc2, MSX-DOS) and -pm1- (PMarc 1.x, CP/M). -pm0- is
// stored (decoder.cpp).
//
// Both send literals as positions in a move-to-front list of the 256 byte
// values, and every byte output, copied or not, moves to the front. That
// list is the cost of these formats; what keeps it cheap:
//  - copied bytes are not moved one at a time: the list catches up on them
//    in one pass when the next literal needs it (Recency below);
//  - the last byte output is always in front, so a run of it (distance 0,
//    the common long copy) needs nothing at all;
//  - a literal near the front moves with one 16-byte blend.
//
// -pm2-: code symbols (0..7 literal classes, 8..28 copies) in a Huffman code
// sent in the stream, distances of copies over 2 bytes by an offset-class
// code; both are re-sent at fixed output positions (1024, 2048, 4096, then
// every 4096), so the decoder tracks the absolute output count. History
// before the first byte reads as spaces. Neither format has an end code:
// decoding stops at the original size, and no bits are read after it.
//
// -pm1-: all codes fixed, the literal-class code chosen by 5 bits at the
// start; copy types and distance widths grow with the output count. The
// packed data may stop a few bits short of its last command; it reads on as
// zero bytes (kPm1Pad of them, then it is truncated).
#include <cstring>
#include <string>
#include <utility>

#include "lha/decode/codecs.h"
#include "lha/decode/decode_window.h"
#include "lha/decode/huffman_decode.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lha {

namespace {

// The byte values in recency order, front first. Starts as printable ASCII,
// controls, the single-byte katakana, then the other high halves.
//
// Literals move one byte each, from a position the stream gives. Copied
// bytes are not moved one by one: the decoder lets them pend and calls
// catch_up() before the next literal needs the list. In one pass backwards
// over those bytes that makes the distinct ones, last used first, the new
// front, the old order without them following; the old list is read only as
// deep as the deepest of them. Moving each byte in turn is a serial chain
// through memory (find, shift, store, load) and took twice as long.
class Recency {
 public:
  Recency() {
    unsigned at = 0;
    for (const auto& [from, to] : {std::pair{0x20u, 0x7Fu}, {0x00u, 0x1Fu}, {0xA0u, 0xDFu},
                                   {0x80u, 0x9Fu}, {0xE0u, 0xFFu}})
      for (unsigned v = from; v <= to; ++v) list_[at++] = static_cast<uint8_t>(v);
  }

  // The byte at position pos (< 256), moved to the front.
  inline uint8_t take(unsigned pos) {
    const uint8_t b = list_[pos];
    to_front(pos, b);
    return b;
  }

  // The list as if each of bytes[0..n) had been moved to the front in turn.
  void catch_up(const uint8_t* bytes, size_t n) {
    uint8_t front[257];  // one spare: the store runs ahead of the count
    unsigned d = 0;
    for (size_t i = n; i-- > 0;) {
      const uint8_t b = bytes[i];
      front[d] = b;
      d += seen_[b] ^ 1;
      seen_[b] = 1;
    }
    uint8_t rest[256];
    unsigned i = 0, j = 0;
    for (unsigned moved = 0; moved < d; ++i) {
      const uint8_t b = list_[i];
      rest[j] = b;
      j += seen_[b] ^ 1;
      moved += seen_[b];
    }
    std::memcpy(list_, front, d);
    std::memcpy(list_ + d, rest, j);  // d + j == i: the list past i stays
    for (unsigned k = 0; k < d; ++k) seen_[front[k]] = 0;
  }

 private:
  // Shifts list_[0..pos) up one and puts b (list_[pos]) in front.
  inline void to_front(unsigned pos, uint8_t b) {
#if defined(__SSE2__)
    // Near the front (most literals of text): one 16-byte blend.
    if (pos < 16) {
      const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(list_));
      const __m128i p = _mm_set1_epi8(static_cast<char>(pos));
      const __m128i lane = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
      const __m128i upto = _mm_cmpeq_epi8(_mm_max_epu8(lane, p), p);  // lane <= pos
      const __m128i shifted = _mm_or_si128(_mm_slli_si128(v, 1), _mm_cvtsi32_si128(b));
      _mm_store_si128(reinterpret_cast<__m128i*>(list_),
                      _mm_or_si128(_mm_and_si128(upto, shifted), _mm_andnot_si128(upto, v)));
      return;
    }
#endif
    std::memmove(list_ + 1, list_, pos);
    list_[0] = b;
  }

  alignas(16) uint8_t list_[256];
  uint8_t seen_[256] = {};  // catch_up's marks, clear between calls
};

// ---- -pm2- ----------------------------------------------------------------

constexpr unsigned kPm2History = 8192;
constexpr unsigned kPm2MaxCopy = 256;
constexpr unsigned kCodeSymbols = 31;  // 29 and 30 have no meaning
constexpr unsigned kRunSymbol = 28;    // 256 copies of the last byte

// Literal classes 0..7: first position and extra bits.
constexpr uint8_t kPm2LitBase[8] = {0, 8, 16, 32, 64, 96, 128, 192};
constexpr uint8_t kPm2LitBits[8] = {3, 3, 4, 5, 5, 5, 6, 6};
// Copy symbols 23..27: count base and extra bits (8..22 copy c - 6 bytes).
constexpr uint8_t kPm2CountBase[5] = {17, 25, 33, 65, 129};
constexpr uint8_t kPm2CountBits[5] = {3, 3, 5, 6, 7};

class Pm2Decoder final : public WindowDecoder {
 public:
  Pm2Decoder(InStream& in, uint64_t packed, uint64_t original)
      : WindowDecoder(in, packed, original, kPm2History, kPm2MaxCopy), original_(original) {
    std::memset(history_begin(), ' ', history_size());
    const uint8_t none[8] = {};
    offsets_.build(none, 8);  // consulted only after an offset tree came
  }

 private:
  uint8_t* decode(uint8_t* dst, uint8_t* limit) override;
  uint8_t* run(uint8_t* dst, uint8_t* stop);
  void read_code_tree();
  void read_offset_tree(unsigned n);
  void update();

  // Codes of up to 16 bits for 31 symbols; room for any complete code's
  // subtables (at most four of 64 entries).
  HuffmanTable<10, 320> code_;
  HuffmanTable<7, 0> offsets_;
  Recency recency_;
  bool started_ = false;
  bool offsets_needed_ = false;
  uint64_t done_ = 0;          // bytes output before dst
  uint64_t next_update_ = 1024;
  uint64_t original_;
};

// n = B(5) symbols; m = B(3) the shortest length, or 0 for the single
// symbol n - 1, which takes no bits; then w = B(3) and n entries of w bits,
// v = 0 unused, else length m + v - 1.
void Pm2Decoder::read_code_tree() {
  BitReader& br = br_;
  const unsigned n = br.get(5), m = br.get(3);
  if (m == 0) {
    if (n == 0) {
      const uint8_t none[kCodeSymbols] = {};
      code_.build(none, kCodeSymbols);  // no symbol: fails when one is decoded
    } else {
      code_.constant(n - 1);
    }
  } else {
    const unsigned w = br.get(3);
    uint8_t lens[kCodeSymbols] = {};
    for (unsigned i = 0; i < n; ++i) {
      const unsigned v = br.get(w);
      // Up to 133; huffman::build refuses anything over 16.
      lens[i] = static_cast<uint8_t>(v ? m + v - 1 : 0);
    }
    code_.build(lens, kCodeSymbols);
  }
  // Below 10 symbols no copy needs an offset, nor does the lone run symbol.
  offsets_needed_ = n >= 10 && !(n == kRunSymbol + 1 && m == 0);
}

// n lengths of 3 bits; exactly one in use is a symbol that takes no bits.
void Pm2Decoder::read_offset_tree(unsigned n) {
  BitReader& br = br_;
  uint8_t lens[8] = {};
  unsigned used = 0, last = 0;
  for (unsigned i = 0; i < n; ++i) {
    lens[i] = static_cast<uint8_t>(br.get(3));
    if (lens[i]) ++used, last = i;
  }
  if (used == 1)
    offsets_.constant(last);
  else
    offsets_.build(lens, 8);
}

// Due at next_update_, or just past it when a copy crossed it: the copy's
// bits come first, and the rest of it needs none.
void Pm2Decoder::update() {
  const uint64_t at = next_update_;
  next_update_ = at < 4096 ? at * 2 : at + 4096;
  if (at < 4096) {
    if (offsets_needed_) read_offset_tree(at == 1024 ? 6 : 7);
    return;
  }
  const bool new_tree = br_.get(1);
  if (new_tree) read_code_tree();
  if ((new_tree || at == 4096) && offsets_needed_) read_offset_tree(8);
}

uint8_t* Pm2Decoder::decode(uint8_t* dst, uint8_t* limit) {
  if (!started_) {
    started_ = true;
    br_.get(1);  // always 1: "a code tree follows"
    read_code_tree();
    if (offsets_needed_) read_offset_tree(5);
  }
  while (dst < limit) {
    uint8_t* stop = limit;
    if (next_update_ - done_ < static_cast<uint64_t>(limit - dst))
      stop = dst + (next_update_ - done_);
    uint8_t* const from = dst;
    dst = run(dst, stop);
    done_ += static_cast<uint64_t>(dst - from);
    // Due once the output passes the point, even if the copy that passed it
    // completes the entry; not when the entry ends on the point itself.
    if (done_ >= next_update_ && next_update_ < original_) update();
  }
  return dst;
}

// The hot loop, up to the next table update. One refill covers a command:
// code <= 16 bits, count <= 7, offset class <= 7, distance <= 12.
uint8_t* Pm2Decoder::run(uint8_t* dst, uint8_t* stop) {
  BitReader br = br_;
  size_t pending = 0;  // copied bytes before dst the recency list lacks
  while (dst < stop) {
    br.refill();
    const unsigned c = code_.decode(br);
    if (c < 8) {
      if (pending) recency_.catch_up(dst - pending, pending), pending = 0;
      *dst++ = recency_.take(kPm2LitBase[c] + br.take(kPm2LitBits[c]));
      continue;
    }
    LHA_DATA_CHECK(c <= kRunSymbol, "bad code symbol");
    unsigned len;
    size_t dist;  // bytes back, 1 = the last byte
    if (c == kRunSymbol) {
      len = 256;
      dist = 1;
    } else {
      len = c < 23 ? c - 6 : kPm2CountBase[c - 23] + br.take(kPm2CountBits[c - 23]);
      if (c == 8) {
        dist = br.take(6) + 1;
      } else {
        const unsigned s = offsets_.decode(br);
        LHA_DATA_CHECK(s < 8, "bad offset code");
        dist = s == 0 ? br.take(6) + 1 : (size_t{1} << (s + 5)) + br.take(s + 5) + 1;
      }
    }
    copy_match(dst, dist, len);
    if (dist > 1)
      pending += len;
    else if (pending)  // a run of the last byte: in front once the rest is
      recency_.catch_up(dst - pending, pending), pending = 0;
    dst += len;
  }
  if (pending) recency_.catch_up(dst - pending, pending);
  br_ = br;
  return dst;
}

// ---- -pm1- ----------------------------------------------------------------

constexpr unsigned kPm1History = 16384;   // distances reach 10815
constexpr unsigned kPm1MaxBlock = 216;    // a literal block this long has no copy after it
constexpr unsigned kPm1MaxCopy = 244;
constexpr unsigned kPm1Pad = 8;

// Literal classes 0..5: first position and extra bits.
constexpr uint8_t kPm1LitBase[6] = {0, 16, 32, 64, 128, 192};
constexpr uint8_t kPm1LitBits[6] = {4, 4, 5, 6, 6, 6};

// The class code for each t: the codes of classes 0..5, "-" where a class
// has none, two codes for one class where t = 17 gives it two.
constexpr const char* kClassCodes[32][6] = {
    {"0000", "0001", "001", "01", "10", "11"},      // 0
    {"000", "001", "010", "10", "11", "011"},       // 1
    {"000", "001", "01", "10", "110", "111"},       // 2
    {"00", "010", "011", "10", "110", "111"},       // 3
    {"00", "010", "10", "011", "110", "111"},       // 4
    {"00", "010", "10", "11", "0110", "0111"},      // 5
    {"00", "01", "100", "101", "110", "111"},       // 6
    {"00", "01", "100", "11", "1010", "1011"},      // 7
    {"00", "01", "10", "110", "1110", "1111"},      // 8
    {"0", "1000", "101", "110", "111", "1001"},     // 9
    {"0", "1000", "101", "11", "10010", "10011"},   // 10
    {"0", "1000", "1001", "101", "110", "111"},     // 11
    {"0", "100", "1010", "110", "111", "1011"},     // 12
    {"0", "100", "101", "110", "1110", "1111"},     // 13
    {"0", "100", "11", "1010", "10110", "10111"},   // 14
    {"0", "10", "1100", "1101", "1110", "1111"},    // 15
    {"0", "10", "110", "1110", "11110", "11111"},   // 16
    {"-", "-", "01", "000 10", "001 11", "-"},      // 17
    {"00", "010", "10", "11", "011", "-"},          // 18
    {"00", "01", "10", "110", "111", "-"},          // 19
    {"0", "1000", "101", "11", "1001", "-"},        // 20
    {"0", "100", "101", "110", "111", "-"},         // 21
    {"0", "100", "11", "1010", "1011", "-"},        // 22
    {"0", "10", "110", "1110", "1111", "-"},        // 23
    {"000", "001", "01", "1", "-", "-"},            // 24
    {"00", "010", "1", "011", "-", "-"},            // 25
    {"00", "01", "10", "11", "-", "-"},             // 26
    {"0", "100", "11", "101", "-", "-"},            // 27
    {"0", "10", "110", "111", "-", "-"},            // 28
    {"0", "10", "11", "-", "-", "-"},               // 29
    {"0", "1", "-", "-", "-", "-"},                 // 30
    {"", "-", "-", "-", "-", "-"},                  // 31: class 0, no bits
};

// Decode tables for kClassCodes: the next 5 bits give class << 4 | code
// length. Built at compile time, which also proves every row a complete
// prefix code (no slot left empty, none claimed twice).
struct ClassTables {
  uint8_t e[32][32];
  bool complete;
};

constexpr ClassTables make_class_tables() {
  ClassTables t{};
  t.complete = true;
  for (auto& row : t.e)
    for (auto& x : row) x = 0xFF;
  for (unsigned r = 0; r < 32; ++r) {
    for (unsigned cls = 0; cls < 6; ++cls) {
      const char* s = kClassCodes[r][cls];
      if (*s == '-') continue;
      for (;;) {
        unsigned code = 0, len = 0;
        for (; *s == '0' || *s == '1'; ++s, ++len) code = code << 1 | unsigned(*s - '0');
        for (unsigned k = 0; k < 1u << (5 - len); ++k) {
          uint8_t& x = t.e[r][code << (5 - len) | k];
          if (x != 0xFF) t.complete = false;
          x = static_cast<uint8_t>(cls << 4 | len);
        }
        if (*s != ' ') break;
        ++s;
      }
    }
    for (uint8_t x : t.e[r])
      if (x == 0xFF) t.complete = false;
  }
  return t;
}

constexpr ClassTables kClassTables = make_class_tables();
static_assert(kClassTables.complete, "a literal-class code is not a complete prefix code");

// Copy type by output count (< 64, < 576, < 2624, more): the next 3 bits
// give type << 4 | code length.
constexpr uint8_t kCopyTypes[4][8] = {
    {0x01, 0x01, 0x01, 0x01, 0x21, 0x21, 0x21, 0x21},  // 0 T0, 1 T2
    {0x02, 0x02, 0x12, 0x12, 0x32, 0x32, 0x22, 0x22},  // 00 T0, 01 T1, 10 T3, 11 T2
    {0x03, 0x13, 0x42, 0x42, 0x32, 0x32, 0x22, 0x22},  // 000 T0, 001 T1, 01 T4, 10 T3, 11 T2
    {0x03, 0x13, 0x42, 0x42, 0x32, 0x32, 0x53, 0x23},  // ... 110 T5, 111 T2
};

// The packed data, then kPm1Pad zero bytes; none if the file itself ends
// early (that is truncation, not a short last command).
class ZeroPadded final : public InStream {
 public:
  ZeroPadded(InStream& in, uint64_t size) : in_(in), left_(size) {}
  size_t read(uint8_t* buf, size_t n) override {
    if (left_ > 0) {
      const size_t got = in_.read(buf, n < left_ ? n : static_cast<size_t>(left_));
      if (got > 0) {
        left_ -= got;
        return got;
      }
      left_ = 0;
      pad_ = 0;
    }
    if (n > pad_) n = pad_;
    std::memset(buf, 0, n);
    pad_ -= static_cast<unsigned>(n);
    return n;
  }

 private:
  InStream& in_;
  uint64_t left_;
  unsigned pad_ = kPm1Pad;
};

// Constructed before the WindowDecoder base, which reads through it.
struct PaddedInput {
  PaddedInput(InStream& in, uint64_t packed) : padded(in, packed) {}
  ZeroPadded padded;
};

class Pm1Decoder final : private PaddedInput, public WindowDecoder {
 public:
  Pm1Decoder(InStream& in, uint64_t packed, uint64_t original)
      : PaddedInput(in, packed),
        WindowDecoder(padded, packed + (packed < UINT64_MAX - kPm1Pad ? kPm1Pad : 0), original,
                      kPm1History, kPm1MaxBlock + kPm1MaxCopy),
        original_(original) {}

 private:
  uint8_t* decode(uint8_t* dst, uint8_t* limit) override;

  Recency recency_;
  const uint8_t* classes_ = nullptr;  // kClassTables row chosen by the stream
  uint64_t done_ = 0;                 // bytes output before dst
  uint64_t original_;
};

// Count of a T2..T5 copy: 3..244 in six steps.
inline unsigned pm1_count(BitReader& br) {
  unsigned v = br.take(2);
  if (v < 3) return 3 + v;
  v = br.take(3);
  if (v < 5) return 6 + v;
  if (v == 5) return 11 + br.take(2);
  if (v == 6) return 15 + br.take(3);
  v = br.take(6);
  if (v < 62) return 23 + v;
  return v == 62 ? 85 + br.take(5) : 117 + br.take(7);
}

// Distance widths shrink early in the stream, while fewer bytes lie behind.
inline unsigned pm1_width(unsigned type, uint64_t p) {
  switch (type) {
    case 3: return p < 320 ? 8 : 9;
    case 4: return p < 832 ? 8 : p < 1088 ? 9 : p < 1600 ? 10 : 11;
    case 5: return p < 2880 ? 8 : p < 3136 ? 9 : p < 3648 ? 10 : p < 4672 ? 11 : p < 6720 ? 12 : 13;
    default: return type == 1 ? 8 : 6;
  }
}
constexpr uint16_t kPm1DistBase[6] = {0, 64, 0, 64, 576, 2624};

// Each turn: a command bit; 1 is a literal block (length, then that many
// literals) followed, unless it was a full one, by a copy without a command
// bit; 0 is a copy. A turn may run a block and a copy past limit.
uint8_t* Pm1Decoder::decode(uint8_t* dst, uint8_t* limit) {
  if (!classes_) classes_ = kClassTables.e[br_.get(5)];
  BitReader br = br_;
  const uint8_t* const classes = classes_;
  uint8_t* const start = dst;
  const uint64_t base = done_;
  size_t pending = 0;  // copied bytes before dst the recency list lacks
  while (dst < limit) {
    br.refill();
    if (br.take(1)) {
      if (pending) recency_.catch_up(dst - pending, pending), pending = 0;
      unsigned len = br.take(2);
      if (len < 3) {
        len += 1;
      } else if ((len = br.take(3)) < 7) {
        len += 4;
      } else if ((len = br.take(4)) < 14) {
        len += 11;
      } else {
        len = len == 14 ? 25 + br.take(6) : 89 + br.take(7);
      }
      const uint64_t left = original_ - (base + static_cast<uint64_t>(dst - start));
      const unsigned n = len < left ? len : static_cast<unsigned>(left);
      for (unsigned i = 0; i < n; ++i) {
        if (br.count < 11) br.refill();
        const unsigned e = classes[br.peek(5)];
        br.skip(e & 15);
        const unsigned cls = e >> 4;
        *dst++ = recency_.take(kPm1LitBase[cls] + br.take(kPm1LitBits[cls]));
      }
      if (n == left) break;  // complete; the copy that would follow is not there
      if (len == kPm1MaxBlock) continue;
      br.refill();
    }
    // Type, count, distance: <= 3 + 18 + 13 bits.
    const uint64_t p = base + static_cast<uint64_t>(dst - start);
    const unsigned e = kCopyTypes[p < 64 ? 0 : p < 576 ? 1 : p < 2624 ? 2 : 3][br.peek(3)];
    br.skip(e & 15);
    const unsigned type = e >> 4;
    const unsigned count = type < 2 ? 2 : pm1_count(br);
    const uint64_t d = kPm1DistBase[type] + br.take(pm1_width(type, p));
    LHA_DATA_CHECK(d < p, "copy from before the start");
    const size_t dist = static_cast<size_t>(d) + 1;
    copy_match(dst, dist, count);
    if (dist > 1)
      pending += count;
    else if (pending)
      recency_.catch_up(dst - pending, pending), pending = 0;
    dst += count;
  }
  if (pending) recency_.catch_up(dst - pending, pending);
  br_ = br;
  done_ = base + static_cast<uint64_t>(dst - start);
  return dst;
}

}  // namespace

std::unique_ptr<Decoder> make_pm_decoder(Method m, InStream& in, uint64_t packed,
                                         uint64_t original) {
  if (m == Method::kPm2) return std::make_unique<Pm2Decoder>(in, packed, original);
  if (m == Method::kPm1) return std::make_unique<Pm1Decoder>(in, packed, original);
  throw Error(kErrUnsupported, std::string("unsupported method ") + method_name(m));
}

}  // namespace lha
