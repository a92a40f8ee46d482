// The decoders: every entry of the corpus archives decodes to its size and
// CRC; reads of any size give the same bytes; truncated, random and
// deliberately bad streams fail with kErrData and nothing worse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "lha/common/result.h"
#include "lha/decode/decoder.h"
#include "lha/format/crc16.h"
#include "lzh_walk.h"

namespace {

using lha::Method;
using lzh_walk::RawEntry;

// SORVANE_CORPUS wins whenever it is set at all, even to an empty value. Otherwise the build must
// define SORVANE_CORPUS_DEFAULT as a string.
std::string corpus_dir() {
  if (const char* env = std::getenv("SORVANE_CORPUS")) return env;
  return SORVANE_CORPUS_DEFAULT;
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in: inside a
// helper it would leave only the helper and the test would run on without its files. The do/while
// makes it one statement that takes a semicolon.
#define NEED_CORPUS()                                                              \
  do {                                                                             \
    if (!std::filesystem::exists(corpus_dir() + "/manifest.tsv"))                  \
      GTEST_SKIP() << "corpus not found at " << corpus_dir() << " (SORVANE_CORPUS)"; \
  } while (0)

// LHARK marks its archives with OS id ' ' and writes its own code under -lh7-.
Method method_of(const RawEntry& e) {
  // Both conditions are needed. An -lh5- entry with the same OS id keeps its plain decoder, and an
  // -lh7- entry with another OS id stays kLh7.
  if (e.method == Method::kLh7 && e.os_id == ' ') return Method::kLk7;
  return e.method;
}

// The outcome of one decode: error stays kOk unless an lha::Error was caught, and data keeps the
// bytes delivered before the failure, so a failed decode may still hold some.
struct Decoded {
  std::vector<uint8_t> data;
  int error = lha::kOk;
  std::string what;
  uint16_t crc() const { return lha::crc16(0, data.data(), data.size()); }
};

// Runs a decoder to its end in reads of at most chunk bytes and turns lha::Error into a result the
// tests can compare. Any other exception passes through and fails the test. The same packed_size
// bounds both the input and what the decoder is told, so an input shorter than its stated size has
// to be built by hand.
Decoded decode(Method m, const uint8_t* packed, size_t packed_size, uint64_t original,
               size_t chunk = 1 << 16) {
  Decoded d;
  lzh_walk::MemIn in(packed, packed_size);
  try {
    // Inside the try, so that a method refused when the decoder is made is reported like one that
    // fails while reading.
    auto dec = lha::make_decoder(m, in, packed_size, original);
    std::vector<uint8_t> buf(chunk);
    for (;;) {
      const size_t n = dec->read(buf.data(), buf.size());
      if (n == 0) break;
      d.data.insert(d.data.end(), buf.begin(), buf.begin() + n);
      // Stops a decoder that never returns 0 from growing data without end. At most one chunk too
      // much is kept, which is enough for the size checks to notice.
      if (d.data.size() > original) break;  // a decoder bug; reported by the callers
    }
  } catch (const lha::Error& e) {
    d.error = e.code();
    d.what = e.what();
  }
  return d;
}

// Entries refer to their data by offset into bytes, so decode_entry must get an entry of this same
// archive. first() throws std::out_of_range when there are no entries, which is why the tests
// assert on entries before calling it.
struct Archive {
  std::vector<uint8_t> bytes;
  std::vector<RawEntry> entries;
  const RawEntry& first() const { return entries.at(0); }
  Decoded decode_entry(const RawEntry& e, size_t chunk = 1 << 16) const {
    return decode(method_of(e), bytes.data() + e.data_offset, e.packed, e.original, chunk);
  }
};

Archive load(const std::string& rel) {
  Archive a;
  a.bytes = lzh_walk::read_file(corpus_dir() + "/" + rel);
  a.entries = lzh_walk::walk(a.bytes);
  return a;
}

// ---- the corpus ---------------------------------------------------------

TEST(DecodeCorpus, EveryEntryMatchesItsSizeAndCrc) {
  NEED_CORPUS();
  std::map<std::string, int> decoded;  // by method name
  int files = 0;
  for (const auto& f : std::filesystem::recursive_directory_iterator(corpus_dir())) {
    const auto ext = f.path().extension().string();
    // Whatever is not .txt or .tsv is taken for an archive, so notes added to the corpus need one
    // of these two extensions.
    if (!f.is_regular_file() || ext == ".txt" || ext == ".tsv") continue;
    const auto rel = std::filesystem::relative(f.path(), corpus_dir()).generic_string();
    const Archive a = load(rel);
    ++files;
    for (const auto& e : a.entries) {
      const Method m = method_of(e);
      const Decoded d = a.decode_entry(e);
      EXPECT_EQ(d.error, lha::kOk) << rel << " " << e.name << ": " << d.what;
      EXPECT_EQ(d.data.size(), e.original) << rel << " " << e.name;
      EXPECT_EQ(d.crc(), e.crc) << rel << " " << e.name;
      // Counted under the method really used: an -lh7- entry that method_of turns into kLk7 adds
      // to "-lk7-", not to "-lh7-".
      ++decoded[lha::method_name(m)];
    }
  }
  // A floor against a corpus that is only partly there: the manifest alone satisfies NEED_CORPUS,
  // and a loop over few or no archives would otherwise pass.
  EXPECT_GT(files, 200);
  // Each method the corpus has must really have been exercised.
  for (const char* m : {"-lh0-", "-lh1-", "-lh4-", "-lh5-", "-lh6-", "-lh7-", "-lk7-", "-lhd-",
                        "-lzs-", "-lz4-", "-lz5-", "-pm0-", "-pm1-", "-pm2-"})
    EXPECT_GT(decoded[m], 0) << m;
}

TEST(DecodeCorpus, LharkVariantGivesTheSameTextAsLh5) {
  NEED_CORPUS();
  const Archive lh5 = load("lhark04d/lh5.lzh"), lk7 = load("lhark04d/lh7.lzh");
  ASSERT_FALSE(lk7.entries.empty());
  ASSERT_EQ(method_of(lk7.first()), Method::kLk7);
  // The -lh5- entry serves as the reference text, so the comparison does not rest on the CRC in
  // the -lk7- header alone.
  const Decoded want = lh5.decode_entry(lh5.first()), got = lk7.decode_entry(lk7.first());
  ASSERT_EQ(got.error, lha::kOk) << got.what;
  EXPECT_EQ(got.data, want.data);
  EXPECT_EQ(got.crc(), lk7.first().crc);

  const Archive lng = load("lhark04d/lh7_long.lzh");
  const Decoded l = lng.decode_entry(lng.first());
  EXPECT_EQ(l.error, lha::kOk) << l.what;
  EXPECT_EQ(l.data.size(), 399527u);
  EXPECT_EQ(l.crc(), lng.first().crc);

  // As plain -lh7- the same data is not readable: the codes really differ.
  const auto& e = lk7.first();
  // Calls decode directly, since decode_entry would go through method_of and pick kLk7 again.
  // Wrong codes may still happen to form a readable stream, so a wrong CRC counts as well as
  // kErrData.
  const Decoded plain = decode(Method::kLh7, lk7.bytes.data() + e.data_offset, e.packed, e.original);
  EXPECT_TRUE(plain.error == lha::kErrData || plain.crc() != e.crc);
}

TEST(DecodeCorpus, ReadSizesDoNotChangeTheBytes) {
  NEED_CORPUS();
  // Long entries cross the output buffer's slides many times.
  for (const char* rel : {"lha_unix114i/lh7_long.lzh", "lharc113/long.lzh", "larc333/long.lzs",
                          "lha_amiga_122/lh4_long.lzh", "lhark04d/lh7_long.lzh",
                          "pmarc2/long.pma", "pmarc124/pm1_long.pma"}) {
    const Archive a = load(rel);
    ASSERT_FALSE(a.entries.empty()) << rel;
    // The reference is read in pieces of 1 MiB and checked against the header's CRC first, so that
    // a difference below can only come from the read size.
    const Decoded whole = a.decode_entry(a.first(), 1 << 20);
    ASSERT_EQ(whole.error, lha::kOk) << rel << ": " << whole.what;
    ASSERT_EQ(whole.crc(), a.first().crc) << rel;
    // Reads of 4095 end at 4095, 8190, 12285 and so on, one byte further back from a multiple of
    // 4096 each time, so their ends fall at ever new places in a buffer sized by a power of two.
    for (size_t chunk : {size_t{1}, size_t{7}, size_t{4095}}) {
      const Decoded d = a.decode_entry(a.first(), chunk);
      EXPECT_TRUE(d.data == whole.data) << rel << " in reads of " << chunk;
    }
  }
}

// ---- damaged input ------------------------------------------------------

// One sample entry per codec.
const char* const kSamples[] = {
    "explzh_723/h0_lh0.lzh",  "lharc113/lh1.lzh",       "lha_amiga_122/lh4.lzh",
    "explzh_723/h0_lh5.lzh",  "explzh_723/h0_lh6.lzh",  "explzh_723/h0_lh7.lzh",
    "lhark04d/lh7.lzh",       "generated/lzs/lzs.lzs",  "larc333/lz5.lzs",
    "pmarc2/pm2.pma",         "pmarc124/pm1.pma",
};

TEST(DecodeCorrupt, TruncatedStreamsFailWithDataError) {
  NEED_CORPUS();
  for (const char* rel : kSamples) {
    const Archive a = load(rel);
    ASSERT_FALSE(a.entries.empty()) << rel;
    const auto& e = a.first();
    // For 1000 packed bytes the cuts are 0, 1, 500 and 750. None comes close to the end, because a
    // decoder may read a few missing bytes as zeros (the -pm1- cases below) and could still finish
    // an entry that lacks only its last byte.
    for (size_t cut : {size_t{0}, size_t{1}, e.packed / 2, e.packed * 3 / 4}) {
      const Decoded d =
          decode(method_of(e), a.bytes.data() + e.data_offset, cut, e.original);
      EXPECT_EQ(d.error, lha::kErrData) << rel << " cut to " << cut << " of " << e.packed;
    }
  }
}

// Random bytes and flipped bits: kErrData, or exactly the promised size.
void expect_clean(const Decoded& d, uint64_t original, const std::string& what) {
  // The content is not compared: a changed stream can be readable and give other bytes, and decode
  // is not told the expected CRC. Any code but kErrData, such as kErrUnsupported, is a failure.
  if (d.error != lha::kOk)
    EXPECT_EQ(d.error, lha::kErrData) << what << ": " << d.what;
  else
    EXPECT_EQ(d.data.size(), original) << what;
}

TEST(DecodeCorrupt, RandomBytesNeverCrashOrOverrun) {
  const Method methods[] = {Method::kLh1, Method::kLh4, Method::kLh5, Method::kLh6,
                            Method::kLh7, Method::kLk7, Method::kLzs, Method::kLz5,
                            Method::kPm1, Method::kPm2};
  // The fixed seed gives the same streams on every run. All methods draw from this one generator,
  // so adding or moving a method changes the streams of those after it.
  std::mt19937 rng(7);
  for (Method m : methods) {
    for (int trial = 0; trial < 60; ++trial) {
      // From 0 to 2999 bytes, so an empty input can occur. The promised size is drawn separately
      // and is mostly far larger than the input.
      std::vector<uint8_t> junk(rng() % 3000);
      for (auto& b : junk) b = static_cast<uint8_t>(rng());
      const uint64_t original = rng() % 200000;
      expect_clean(decode(m, junk.data(), junk.size(), original), original,
                   std::string(lha::method_name(m)) + " trial " + std::to_string(trial));
    }
  }
}

TEST(DecodeCorrupt, FlippedBitsNeverCrashOrOverrun) {
  NEED_CORPUS();
  std::mt19937 rng(11);
  for (const char* rel : kSamples) {
    const Archive a = load(rel);
    ASSERT_FALSE(a.entries.empty()) << rel;
    const auto& e = a.first();
    for (int trial = 0; trial < 40; ++trial) {
      // A fresh copy for each trial, so damage does not add up from one trial to the next.
      std::vector<uint8_t> data(a.bytes.begin() + e.data_offset,
                                a.bytes.begin() + e.data_offset + e.packed);
      // Three flips at most: two that hit the same bit cancel out. The samples must have packed
      // data, or the modulo would divide by zero.
      for (int k = 0; k < 3; ++k) data.at(rng() % data.size()) ^= 1 << (rng() % 8);
      expect_clean(decode(method_of(e), data.data(), data.size(), e.original), e.original,
                   std::string(rel) + " trial " + std::to_string(trial));
    }
  }
}

// ---- hand-made -lh5- streams ----------------------------------------------

class Bits {
 public:
  // Appends the low n bits of v, highest first, the order in which the decoders take them: put(5,
  // 3) appends 00011. Higher bits of v are dropped, and n may be at most 32.
  Bits& put(unsigned n, uint32_t v) {
    for (unsigned i = n; i-- > 0;) bits_.push_back((v >> i) & 1);
    return *this;
  }
  // With some slack by default, as encoders pad.
  std::vector<uint8_t> bytes(size_t slack = 4) const {
    // Rounded up to whole bytes and then padded with zero bytes: 10 bits give 2 bytes, or 6 with
    // the default slack. A slack of 0 shows that a decoder needs nothing beyond the last code.
    std::vector<uint8_t> out((bits_.size() + 7) / 8 + slack);
    for (size_t i = 0; i < bits_.size(); ++i)
      if (bits_[i]) out[i / 8] |= 0x80 >> (i % 8);
    return out;
  }

 private:
  std::vector<bool> bits_;
};

TEST(DecodeCorrupt, BadTablesFailWithDataError) {
  // A count of 0 is followed by one constant symbol that takes no bits in the data. In the valid
  // block the constant 256 is a match of length 3, and offset symbol 7 with 6 extra bits of 35
  // gives 64 + 35, far before the start. Three pt codes of length 1 would fill 3/2 of the code
  // space. A pt length of 7 goes on with one bits: ten more make 17.
  struct Case {
    const char* what;
    Bits bits;
    int want;
  };
  // Block size, then pt (5-bit count), literal/length (9-bit), offset (4-bit).
  const Case cases[] = {
      {"a valid block: a match before the start reads spaces",
       Bits().put(16, 1).put(5, 0).put(5, 0).put(9, 0).put(9, 256).put(4, 0).put(4, 7).put(6, 35),
       lha::kOk},
      {"over-subscribed pt lengths",
       Bits().put(16, 1).put(5, 3).put(3, 1).put(3, 1).put(3, 1).put(2, 0), lha::kErrData},
      {"pt count over 19", Bits().put(16, 1).put(5, 20), lha::kErrData},
      {"constant pt symbol out of range", Bits().put(16, 1).put(5, 0).put(5, 25), lha::kErrData},
      {"pt length over 16 bits",
       Bits().put(16, 1).put(5, 1).put(3, 7).put(10, 0x3FF).put(1, 0), lha::kErrData},
      {"literal/length count over 510",
       Bits().put(16, 1).put(5, 0).put(5, 3).put(9, 511), lha::kErrData},
      {"constant literal/length symbol out of range",
       Bits().put(16, 1).put(5, 0).put(5, 3).put(9, 0).put(9, 510), lha::kErrData},
      {"zero run past the table",  // pt constant 2: runs of 20 + 9 bits; 10 lengths
       Bits().put(16, 1).put(5, 0).put(5, 2).put(9, 10).put(9, 0), lha::kErrData},
      {"offset count over 14",
       Bits().put(16, 1).put(5, 0).put(5, 0).put(9, 0).put(9, 65).put(4, 15), lha::kErrData},
      {"constant offset symbol out of range",
       Bits().put(16, 1).put(5, 0).put(5, 0).put(9, 0).put(9, 256).put(4, 0).put(4, 14),
       lha::kErrData},
      {"an unused code of an incomplete table",  // one literal of length 1, code 0; then a 1
       Bits().put(16, 2).put(5, 0).put(5, 3).put(9, 1).put(4, 0).put(4, 0).put(1, 0).put(1, 1),
       lha::kErrData},
  };
  for (const auto& c : cases) {
    const auto data = c.bits.bytes();
    // Size 3 is just one match of the shortest length, so the valid block ends after a single
    // code, while the last case yields one literal and then meets the unused code.
    const Decoded d = decode(Method::kLh5, data.data(), data.size(), 3);
    EXPECT_EQ(d.error, c.want) << c.what << ": " << d.what;
    if (c.want == lha::kOk) {
      EXPECT_EQ(std::string(d.data.begin(), d.data.end()), "   ");
    }
  }
}

// ---- PMarc ------------------------------------------------------------------

TEST(DecodePmarc, HandMadeStreams) {
  // crc is compared only where want is kOk, so the failing cases leave it at 0. 0x1818 is the CRC
  // of two spaces and 0xD219 that of three.
  struct Case {
    const char* what;
    Method m;
    std::vector<uint8_t> packed;
    uint64_t original;
    int want;
    uint16_t crc = 0;
  };
  using B = Bits;
  // The short -pm2- streams are a start bit, a 5-bit count and 3 bits of m. 0xA4 is 1 01001 00, so
  // with the next byte the count is 9 and m is 0, which means the single symbol 8, one below the
  // count. In the same way 0xF4 gives 28 and 0xF8 gives 29, while 0x80 has a count of 0.
  const Case cases[] = {
      {"-pm2- single symbol 8, a copy from before the start: spaces", Method::kPm2, {0xA4, 0x00},
       2, lha::kOk, 0x1818},
      {"-pm2- single run symbol: no offset tree follows", Method::kPm2, {0xF4, 0x00}, 300,
       lha::kOk, 0x4976},
      {"-pm2- a start bit of 0 is not looked at", Method::kPm2, {0x24, 0x00}, 2, lha::kOk, 0x1818},
      {"-pm2- single symbol 29 has no meaning", Method::kPm2, {0xF8, 0x00}, 1, lha::kErrData},
      {"-pm2- no symbol at all", Method::kPm2, {0x80, 0x00}, 1, lha::kErrData},
      {"-pm2- a code length over 16",
       Method::kPm2, B().put(1, 1).put(5, 2).put(3, 7).put(3, 7).put(7, 127).put(7, 0).bytes(),
       1, lha::kErrData},
      {"-pm2- one symbol in use with m > 0 has a code of its stated length",
       Method::kPm2, B().put(1, 1).put(5, 9).put(3, 1).put(3, 1).put(8, 0).put(1, 1)
                         .put(1, 0).put(6, 0).bytes(0),
       2, lha::kOk, 0x1818},
      {"-pm2- ... and its unused code is corrupt",
       Method::kPm2, B().put(1, 1).put(5, 9).put(3, 1).put(3, 1).put(8, 0).put(1, 1)
                         .put(1, 1).put(6, 0).bytes(),
       2, lha::kErrData},
      {"-pm2- an empty offset tree consulted",
       Method::kPm2, B().put(1, 1).put(5, 10).put(3, 0).put(15, 0).bytes(), 3, lha::kErrData},
      {"-pm2- an incomplete offset tree: a used code",  // s0 '0', s1 '10'; symbol 9, 3 bytes
       Method::kPm2, B().put(1, 1).put(5, 10).put(3, 0).put(3, 1).put(3, 2).put(9, 0)
                         .put(1, 0).put(6, 0).bytes(0),
       3, lha::kOk, 0xD219},
      {"-pm2- ... and its unused code '11'",
       Method::kPm2, B().put(1, 1).put(5, 10).put(3, 0).put(3, 1).put(3, 2).put(9, 0)
                         .put(2, 3).bytes(),
       3, lha::kErrData},
      {"-pm1- a copy at the start", Method::kPm1, {0x00, 0x00}, 1, lha::kErrData},
      {"-pm1- t = 31: literals without class bits", Method::kPm1, {0xFC, 0x00, 0x00}, 3,
       lha::kOk, 0xD219},
      {"-pm1- the bits after the packed data read as zeros", Method::kPm1, {0xFC}, 3, lha::kOk,
       0xD219},
      {"-pm1- but only for a few bytes' worth", Method::kPm1, {0xFC}, 1000, lha::kErrData},
  };
  for (const auto& c : cases) {
    const Decoded d = decode(c.m, c.packed.data(), c.packed.size(), c.original);
    EXPECT_EQ(d.error, c.want) << c.what << ": " << d.what;
    if (c.want == lha::kOk) {
      EXPECT_EQ(d.data.size(), c.original) << c.what;
      EXPECT_EQ(d.crc(), c.crc) << c.what;
    }
  }
}

// An entry stops at its original size even on a table update point, and
// reads no bit past it: each prefix decodes from exactly the bytes it needs
// and fails with one byte fewer.
TEST(DecodePmarc, Pm2StopsExactlyAtTheSize) {
  NEED_CORPUS();
  const Archive a = load("pmarc2/pm2.pma");
  ASSERT_FALSE(a.entries.empty());
  const auto& e = a.first();
  const Decoded whole = a.decode_entry(e);
  ASSERT_EQ(whole.error, lha::kOk) << whole.what;
  // needed is the smallest number of packed bytes that gives size bytes. 1023 and 1024 both need
  // 553 and 1025 needs 556: the table update due at 1024 is read only when another byte is wanted.
  const struct {
    uint64_t size;
    size_t needed;
    uint16_t crc;
  } prefixes[] = {{1, 18, 0xD801},      {1023, 553, 0x5C84},  {1024, 553, 0x849D},
                  {1025, 556, 0x40C4},  {2048, 969, 0xBF2C},  {4096, 1808, 0xBA52},
                  {8192, 3219, 0x560A}, {16384, 6370, 0x54E6}};
  const uint8_t* packed = a.bytes.data() + e.data_offset;
  for (const auto& p : prefixes) {
    const Decoded d = decode(Method::kPm2, packed, p.needed, p.size);
    ASSERT_EQ(d.error, lha::kOk) << p.size << ": " << d.what;
    EXPECT_EQ(d.crc(), p.crc) << p.size;
    // std::equal takes as many bytes from whole as d holds, so whole must be at least as long as
    // the largest prefix, 16384 bytes.
    EXPECT_TRUE(std::equal(d.data.begin(), d.data.end(), whole.data.begin())) << p.size;
    // One byte fewer must fail, which also shows that this decoder does not make up the missing
    // bits with zeros.
    EXPECT_EQ(decode(Method::kPm2, packed, p.needed - 1, p.size).error, lha::kErrData) << p.size;
  }
  // 7000 bytes are more than the largest prefix needs, but the entry as a whole needs more.
  EXPECT_EQ(decode(Method::kPm2, packed, 7000, e.original).error, lha::kErrData);
}

// ---- stored data and the factory -----------------------------------------

TEST(Decode, StoredCopiesAndDetectsShortData) {
  const std::vector<uint8_t> data = {1, 2, 3, 4, 5};
  // Reads of 2 over 5 bytes come back as 2, 2 and 1, so a short last read is covered.
  Decoded d = decode(Method::kLh0, data.data(), 5, 5, 2);
  EXPECT_EQ(d.error, lha::kOk);
  EXPECT_EQ(d.data, data);
  d = decode(Method::kPm0, data.data(), 3, 5);  // packed size short of the original
  EXPECT_EQ(d.error, lha::kErrData);
  // Both sizes say 7 but the input has 5 bytes. Unlike the case above, the sizes agree with each
  // other and only reading can show the lack.
  lzh_walk::MemIn in(data.data(), data.size());  // the file ends before packed_size
  auto dec = lha::make_decoder(Method::kLz4, in, 7, 7);
  uint8_t buf[8];
  EXPECT_THROW(dec->read(buf, 8), lha::Error);
  // An entry without data must still get a decoder, one whose first read returns 0.
  d = decode(Method::kLhd, data.data(), 0, 0);
  EXPECT_EQ(d.error, lha::kOk);
  EXPECT_TRUE(d.data.empty());
}

TEST(Decode, UnknownMethodsAreUnsupported) {
  // One element because C++ has no arrays of size zero; the size passed is 0, so it is not read.
  const uint8_t none[1] = {};
  for (Method m : {Method::kLh2, Method::kLh3, Method::kUnknown})
    EXPECT_EQ(decode(m, none, 0, 10).error, lha::kErrUnsupported) << lha::method_name(m);
}

}  // namespace
