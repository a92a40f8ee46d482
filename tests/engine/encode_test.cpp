// The -lh5-/-lh6-/-lh7- encoder: round trips through our decoder for every
// method and level, the block writer's corner symbols, the length-limited
// Huffman codes, and the same streams read back by the peer programs
// (lhasa, 7-Zip, bsdtar, jlha) where they are installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <queue>
#include <string>
#include <vector>

#include "header_builder.h"
#include "lha/common/result.h"
#include "lha/decode/decoder.h"
#include "lha/encode/bitwriter.h"
#include "lha/encode/encode_block.h"
#include "lha/encode/encode_split.h"
#include "lha/encode/encoder.h"
#include "lha/encode/huffman_encode.h"
#include "lha/encode/matchfinder.h"
#include "lha/format/crc16.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

using Bytes = std::vector<uint8_t>;
namespace sfs = std::filesystem;

struct Sink : lha::OutStream {
  void write(const uint8_t* p, size_t n) override { data.insert(data.end(), p, p + n); }
  Bytes data;
};
struct Source : lha::InStream {
  explicit Source(const Bytes& b) : data(b) {}
  size_t read(uint8_t* p, size_t n) override {
    n = std::min(n, data.size() - pos);
    std::copy_n(data.begin() + static_cast<long>(pos), n, p);
    pos += n;
    return n;
  }
  const Bytes& data;
  size_t pos = 0;
};

constexpr lha::Method kMethods[] = {lha::Method::kLh5, lha::Method::kLh6, lha::Method::kLh7};
constexpr lha::Level kLevels[] = {lha::Level::kFast, lha::Level::kDefault, lha::Level::kMax};
const char* level_name(lha::Level l) {
  return l == lha::Level::kFast ? "fast" : l == lha::Level::kMax ? "max" : "default";
}
uint32_t window_of(lha::Method m) {
  return m == lha::Method::kLh5 ? 8192u : m == lha::Method::kLh6 ? 32768u : 65536u;
}

// Feeds the input in uneven pieces (piece 0: all at once) so chunk and
// segment edges fall at every kind of place.
Bytes encode(lha::Method m, lha::Level level, const Bytes& in, size_t piece = 0) {
  Sink out;
  auto enc = lha::make_encoder(m, level, out);
  static const size_t kPieces[] = {1, 4093, 65536, 17, 100000};
  for (size_t done = 0, k = 0; done < in.size(); ++k) {
    size_t n = piece ? piece : in.size();
    if (piece == 1 && k % 5) n = kPieces[k % 5];
    n = std::min(n, in.size() - done);
    enc->write(in.data() + done, n);
    done += n;
  }
  enc->finish();
  EXPECT_EQ(enc->packed_size(), out.data.size());
  return out.data;
}

Bytes decode(lha::Method m, const Bytes& packed, size_t original) {
  Source src(packed);
  auto dec = lha::make_decoder(m, src, packed.size(), original);
  Bytes out(original + 1);
  size_t got = 0;
  while (got < out.size()) {
    size_t k = dec->read(out.data() + got, std::min<size_t>(out.size() - got, 50000));
    if (k == 0) break;
    got += k;
  }
  out.resize(got);
  return out;
}

// ---- test data -------------------------------------------------------------

struct Lcg {
  uint32_t s;
  uint32_t next() { return s = s * 1664525u + 1013904223u; }
};

Bytes random_bytes(size_t n, uint32_t seed) {
  Lcg r{seed};
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(r.next() >> 24);
  return b;
}

Bytes text(size_t n, uint32_t seed = 7) {
  static const char* kWords[] = {"the", "archive", "of", "files", "is", "written", "with", "a",
                                 "window", "and", "codes", "for", "each", "block", "LZH", "data",
                                 "\n", "copyright", "license", "GNU", "(C)", "2024", "version"};
  Lcg r{seed};
  std::string s;
  while (s.size() < n) {
    s += kWords[(r.next() >> 16) % std::size(kWords)];
    s += (r.next() >> 28) == 0 ? ".\n" : " ";
  }
  s.resize(n);
  return Bytes(s.begin(), s.end());
}

Bytes runs(size_t n) {
  Lcg r{3};
  Bytes b;
  while (b.size() < n) {
    uint8_t v = (r.next() >> 29) ? 0 : static_cast<uint8_t>(r.next() >> 24);
    b.insert(b.end(), 1 + (r.next() >> 22), v);  // up to 1024
  }
  b.resize(n);
  return b;
}

// A random block R, random filler, then R again exactly `dist` bytes after
// its first copy: the only match there is at that distance.
Bytes repeat_at(uint32_t dist) {
  Bytes b = random_bytes(dist + 300, 12), r = random_bytes(300, 11);
  std::copy(r.begin(), r.end(), b.begin());
  std::copy(r.begin(), r.end(), b.begin() + dist);
  return b;
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes b;
  for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
  return b;
}

struct Case {
  const char* name;
  std::function<Bytes(lha::Method)> make;
};

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"empty", [](lha::Method) { return Bytes{}; }},
      {"one_byte", [](lha::Method) { return Bytes{'A'}; }},
      {"two_bytes", [](lha::Method) { return Bytes{0, 0}; }},
      // Every byte once: one code length for all, a one-symbol pt code.
      {"all_bytes", [](lha::Method) {
         Bytes b(256);
         for (int i = 0; i < 256; ++i) b[i] = static_cast<uint8_t>(i);
         return b;
       }},
      {"text", [](lha::Method) { return text(100000); }},
      // More than 65535 literals: several blocks.
      {"random", [](lha::Method) { return random_bytes(140000, 5); }},
      {"runs", [](lha::Method) { return runs(200000); }},
      // Matches of the longest length, 256, over and over.
      {"max_match", [](lha::Method) {
         Bytes unit = random_bytes(600, 9), b;
         for (int i = 0; i < 12; ++i) b.insert(b.end(), unit.begin(), unit.end());
         return b;
       }},
      {"window_edge", [](lha::Method m) { return repeat_at(window_of(m)); }},
      {"past_window", [](lha::Method m) { return repeat_at(window_of(m) + 1); }},
      {"mixed", [](lha::Method) {
         return concat({text(60000, 1), random_bytes(30000, 2), runs(20000), text(40000, 1)});
       }},
  };
  return all;
}

// ---- round trips -------------------------------------------------------------

TEST(EncodeRoundTrip, EveryCaseMethodAndLevelDecodesToItsInput) {
  for (const Case& c : cases()) {
    for (lha::Method m : kMethods) {
      Bytes in = c.make(m);
      for (lha::Level level : kLevels) {
        SCOPED_TRACE(std::string(c.name) + " " + lha::method_name(m) + " " + level_name(level));
        Bytes packed = encode(m, level, in, 1);
        if (in.empty()) {
          EXPECT_TRUE(packed.empty());
        }
        EXPECT_TRUE(decode(m, packed, in.size()) == in);
      }
    }
  }
}

TEST(EncodeRoundTrip, RepeatsCostLittleUpToTheWindowAndFullPriceBeyond) {
  for (lha::Method m : kMethods) {
    SCOPED_TRACE(lha::method_name(m));
    uint32_t w = window_of(m);
    size_t at_edge = encode(m, lha::Level::kDefault, repeat_at(w)).size();
    size_t beyond = encode(m, lha::Level::kDefault, repeat_at(w + 1)).size();
    EXPECT_LT(at_edge + 250, beyond);  // the 300 repeated bytes became one match
  }
}

// Several chunks: joined bit streams, history carried between chunks, and
// (on a machine with cores) chunks encoded side by side.
TEST(EncodeRoundTrip, InputsOfSeveralChunksDecodeAndDoNotDependOnWriteSizes) {
  Bytes in = concat({text(900000, 4), random_bytes(200000, 8), runs(300000), text(900000, 4)});
  for (lha::Method m : kMethods) {
    SCOPED_TRACE(lha::method_name(m));
    lha::Level level = m == lha::Method::kLh7 ? lha::Level::kDefault : lha::Level::kFast;
    Bytes whole = encode(m, level, in);
    EXPECT_TRUE(decode(m, whole, in.size()) == in);
    EXPECT_TRUE(encode(m, level, in, 1) == whole);
  }
}

// One WholeEncoder over many inputs, large and small in turn, gives the
// Encoder's bytes for each: nothing of one input carries over to the next.
TEST(EncodeRoundTrip, WholeEncoderGivesTheEncodersBytesInputAfterInput) {
  const Bytes largest = concat({text(600000, 2), random_bytes(lha::kWholeMax - 600000, 3)});
  const Bytes inputs[] = {text(150000, 5), Bytes{'A'}, random_bytes(3, 1), runs(70000),
                          text(700, 6),    largest,    Bytes{0, 0},        text(9000, 8)};
  for (lha::Method m : kMethods) {
    for (lha::Level level : kLevels) {
      SCOPED_TRACE(std::string(lha::method_name(m)) + " " + level_name(level));
      lha::WholeEncoder whole(m, level);
      Bytes out;
      for (const Bytes& in : inputs) {
        if (&in == &largest && level != lha::Level::kFast) continue;  // time
        whole.encode(in.data(), in.size(), out);
        EXPECT_TRUE(out == encode(m, level, in)) << in.size() << " bytes";
      }
    }
  }
}

TEST(EncodeRoundTrip, HigherLevelsAreNotLarger) {
  Bytes in = concat({text(150000, 2), random_bytes(20000, 3), text(50000, 9)});
  for (lha::Method m : kMethods) {
    SCOPED_TRACE(lha::method_name(m));
    size_t fast = encode(m, lha::Level::kFast, in).size();
    size_t def = encode(m, lha::Level::kDefault, in).size();
    size_t max = encode(m, lha::Level::kMax, in).size();
    EXPECT_LT(def, fast);
    EXPECT_LE(max, def);
  }
}

// Very regular data, where a shortest path priced by its own costs can
// settle on looser codes than the default level's greedier parse: the
// maximum level is still never the larger.
TEST(EncodeRoundTrip, MaximumLevelIsNeverLargerThanTheDefault) {
  auto numbered = [](size_t n) {
    std::string s;
    for (int i = 0; s.size() < n; ++i) s += "This is line number " + std::to_string(i) + " of the file.\n";
    s.resize(n);
    return Bytes(s.begin(), s.end());
  };
  auto byte_runs = [](size_t n) {
    Lcg r{5};
    Bytes b;
    while (b.size() < n) b.insert(b.end(), 1 + (r.next() >> 23) % 400, " \n=-*#0"[(r.next() >> 16) % 7]);
    b.resize(n);
    return b;
  };
  const struct {
    const char* name;
    Bytes data;
  } inputs[] = {
      {"numbered lines", numbered(300000)},
      {"byte runs", byte_runs(200000)},
      {"runs", runs(200000)},
      {"text and noise", concat({text(100000, 3), random_bytes(20000, 6), text(60000, 4)})},
  };
  for (const auto& in : inputs) {
    for (lha::Method m : kMethods) {
      SCOPED_TRACE(std::string(in.name) + " " + lha::method_name(m));
      const Bytes def = encode(m, lha::Level::kDefault, in.data);
      const Bytes max = encode(m, lha::Level::kMax, in.data);
      EXPECT_LE(max.size(), def.size());
      EXPECT_TRUE(decode(m, max, in.data.size()) == in.data);
    }
  }
}

TEST(Encode, OtherMethodsAreUnsupported) {
  Sink out;
  for (lha::Method m : {lha::Method::kLh0, lha::Method::kLh1, lha::Method::kLh4, lha::Method::kLzs}) {
    try {
      lha::make_encoder(m, lha::Level::kDefault, out);
      ADD_FAILURE() << lha::method_name(m);
    } catch (const lha::Error& e) {
      EXPECT_EQ(e.code(), lha::kErrUnsupported);
    }
  }
}

// ---- the block writer ------------------------------------------------------------

// One block of hand-picked items after `history` literals, through our decoder.
void check_block(lha::Method m, const Bytes& history, const std::vector<uint32_t>& items) {
  lha::LhFormat f = lha::lh_format(m == lha::Method::kLh5 ? 13 : m == lha::Method::kLh6 ? 15 : 16);
  Bytes expect = history;
  std::vector<uint32_t> all;
  for (uint8_t b : history) all.push_back(lha::literal_item(b));
  for (uint32_t it : items) {
    uint32_t sym = lha::item_symbol(it);
    if (sym < 256) {
      expect.push_back(static_cast<uint8_t>(sym));
    } else {
      size_t from = expect.size() - lha::item_dist1(it) - 1;
      for (uint32_t k = 0; k < sym - 253; ++k) expect.push_back(expect[from + k]);
    }
    all.push_back(it);
  }
  Sink out;
  lha::BitWriter bw(out);
  for (size_t done = 0; done < all.size(); done += lha::kMaxBlockCodes)
    lha::write_block(bw, f, all.data() + done, std::min(all.size() - done, lha::kMaxBlockCodes));
  bw.finish();
  try {
    EXPECT_TRUE(decode(m, out.data, expect.size()) == expect);
  } catch (const lha::Error& e) {
    ADD_FAILURE() << e.what();
  }
}

TEST(EncodeBlock, CornerSymbolsAndTablesDecode) {
  for (lha::Method m : kMethods) {
    SCOPED_TRACE(lha::method_name(m));
    uint32_t w = window_of(m);
    Bytes hist = random_bytes(w, 21);
    // Every length at the largest distance, and every offset symbol.
    std::vector<uint32_t> items;
    for (uint32_t len = 3; len <= 256; ++len) items.push_back(lha::match_item(len, w - 1));
    for (uint32_t d1 = 0; d1 < w; d1 = d1 * 2 + 1) items.push_back(lha::match_item(3, d1));
    {
      SCOPED_TRACE("lengths and distances");
      check_block(m, hist, items);
    }
    // One literal only: a one-symbol offset table (and a stand-in second
    // literal/length symbol).
    {
      SCOPED_TRACE("one literal");
      check_block(m, {}, std::vector<uint32_t>(1000, lha::literal_item('x')));
    }
    // One match symbol with one offset symbol after one literal.
    {
      SCOPED_TRACE("one match");
      check_block(m, {'y'}, std::vector<uint32_t>(50, lha::match_item(256, 0)));
    }
    // All 256 literals, equally often: one code length, a one-symbol pt code.
    // (Tables with one symbol get a stand-in second one: libarchive.)
    std::vector<uint32_t> lits;
    for (int k = 0; k < 4; ++k)
      for (int b = 0; b < 256; ++b) lits.push_back(lha::literal_item(static_cast<uint8_t>(b)));
    {
      SCOPED_TRACE("flat literals");
      check_block(m, {}, lits);
    }
    // Exactly the most codes a block holds, then one more block.
    Bytes many = random_bytes(lha::kMaxBlockCodes + 1, 22);
    check_block(m, many, {lha::match_item(10, 4321)});
  }
}

// ---- match finders and the block split -------------------------------------------

// Against a brute-force search of the window: every match reported is real
// and longer than the one before, none has a nearer position as long, and
// searched to the end the finders report the longest there is. (Three-byte
// matches come from a table of the last position per hash: a collision may
// hide one, but never makes one up.)
TEST(MatchFinder, MatchesAreRealNearestAndEndAtTheLongest) {
  const uint32_t window = 1024;
  const Bytes data = concat({text(6000, 3), runs(700), random_bytes(1500, 4), text(4000, 3)});
  const uint32_t n = static_cast<uint32_t>(data.size()) - 8 - lha::kMaxMatch;
  auto common = [&](uint32_t a, uint32_t b) {
    uint32_t l = 0;
    while (l < lha::kMaxMatch && data[a + l] == data[b + l]) ++l;
    return l;
  };
  lha::BtMatchFinder bt(window);
  lha::Hc4MatchFinder hc(window);
  std::vector<lha::Match> out(window + 2);
  std::vector<uint32_t> upto(window + 1);  // upto[d]: longest match at distance <= d
  int wrong = 0;
  for (uint32_t pos = 0; pos < n && wrong < 5; ++pos) {
    for (uint32_t d = 1; d <= window; ++d)
      upto[d] = std::max(upto[d - 1], d <= pos ? common(pos, pos - d) : 0);
    const uint32_t longest = upto[window] >= lha::kMinMatch ? upto[window] : 0;
    for (int finder = 0; finder < 2; ++finder) {
      const char* name = finder ? "hash chains" : "binary tree";
      const uint8_t* d = data.data();
      const uint32_t max = lha::kMaxMatch;
      uint32_t cnt = finder ? hc.find(d, pos, max, max, window, out.data())
                            : bt.find(d, pos, max, max, window, out.data());
      uint32_t prev = 0;
      for (uint32_t k = 0; k < cnt; ++k) {
        const uint32_t len = out[k].len, dist = out[k].dist1 + 1u;
        const bool ok = len > prev && dist <= pos && dist <= window &&
                        common(pos, pos - dist) >= len && upto[dist - 1] < len;
        wrong += !ok;
        EXPECT_TRUE(ok) << name << " at " << pos << ": " << len << " at " << dist;
        prev = len;
      }
      const bool found = prev == longest || (longest == 3 && prev == 0);
      wrong += !found;
      EXPECT_TRUE(found) << name << " at " << pos << ": " << prev << " of " << longest;
    }
  }
}

lha::LhFormat lh5() { return lha::lh_format(13); }

// Two runs of literals from disjoint alphabets: the split falls where they
// meet, and the counts of each block are its own.
TEST(BlockSplit, CutsWhereTheDataChanges) {
  std::vector<uint32_t> items;
  for (int i = 0; i < 40 * 1024; ++i)
    items.push_back(lha::literal_item(static_cast<uint8_t>('a' + i % 16)));
  for (int i = 0; i < 20 * 1024; ++i)
    items.push_back(lha::literal_item(static_cast<uint8_t>(0x80 + (i * 7) % 128)));
  lha::BlockSplitter splitter;
  std::vector<size_t> ends;
  std::vector<lha::BlockStats> stats;
  splitter.split(lh5(), items.data(), items.size(), 0, 1024, 65535, ends, stats);
  ASSERT_EQ(ends, (std::vector<size_t>{40 * 1024, 60 * 1024}));
  EXPECT_EQ(stats[0].codes, 40u * 1024);
  EXPECT_EQ(stats[0].c['a'], 40u * 1024 / 16);
  EXPECT_EQ(stats[0].c[0x80], 0u);
  EXPECT_EQ(stats[1].c[0x80], 20u * 1024 / 128);
}

// One kind of data throughout: blocks as large as the code limit allows,
// matches counted with their offset symbols.
TEST(BlockSplit, KeepsBlocksUnderTheCodeLimit) {
  std::vector<uint32_t> items;
  for (int i = 0; i < 150000; ++i)
    items.push_back(i % 3 ? lha::literal_item(static_cast<uint8_t>(i % 7))
                          : lha::match_item(4, 99));
  lha::BlockSplitter splitter;
  std::vector<size_t> ends;
  std::vector<lha::BlockStats> stats;
  splitter.split(lh5(), items.data(), items.size(), 0, 4096, 60000, ends, stats);
  ASSERT_EQ(ends.size(), 3u);  // 150000 codes: three blocks, not more
  EXPECT_EQ(ends.back(), items.size());
  size_t prev = 0;
  uint32_t matches = 0;
  for (size_t k = 0; k < ends.size(); ++k) {
    EXPECT_LE(ends[k] - prev, 60000u);
    EXPECT_EQ(stats[k].codes, ends[k] - prev);
    matches += stats[k].p[lha::offset_symbol(99)];
    prev = ends[k];
  }
  EXPECT_EQ(matches, 50000u);
}

// ---- Huffman code lengths ------------------------------------------------------

uint64_t plain_huffman_cost(const std::vector<uint32_t>& freq) {
  std::priority_queue<uint64_t, std::vector<uint64_t>, std::greater<>> q;
  for (uint32_t f : freq)
    if (f) q.push(f);
  uint64_t cost = 0;
  while (q.size() > 1) {
    uint64_t a = q.top();
    q.pop();
    uint64_t b = q.top();
    q.pop();
    cost += a + b;
    q.push(a + b);
  }
  return cost;
}

TEST(HuffmanEncode, LengthsAreLimitedCompleteAndOptimal) {
  std::vector<std::vector<uint32_t>> tables;
  std::vector<uint32_t> fib(40);  // unlimited, these would need 38 bits
  fib[0] = fib[1] = 1;
  for (size_t i = 2; i < fib.size(); ++i) fib[i] = fib[i - 1] + fib[i - 2];
  tables.push_back(fib);
  tables.push_back(std::vector<uint32_t>(510, 1));
  tables.push_back({0, 5, 0, 0, 9});
  std::vector<uint32_t> mixed(510);
  Lcg r{1};
  for (auto& f : mixed) f = (r.next() >> 20) % 7 ? (r.next() >> 16) % (1 + (r.next() >> 24)) : 0;
  tables.push_back(mixed);
  for (size_t t = 0; t < tables.size(); ++t) {
    SCOPED_TRACE(t);
    const auto& freq = tables[t];
    int n = static_cast<int>(freq.size());
    std::vector<uint8_t> len(freq.size());
    int used = lha::build_code_lengths(freq.data(), n, 16, len.data());
    EXPECT_EQ(used, std::count_if(freq.begin(), freq.end(), [](uint32_t f) { return f != 0; }));
    uint64_t kraft = 0, cost = 0;
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(len[i] == 0, freq[i] == 0);
      EXPECT_LE(len[i], 16);
      if (len[i]) kraft += 1ull << (16 - len[i]);
      cost += static_cast<uint64_t>(freq[i]) * len[i];
    }
    EXPECT_EQ(kraft, 1ull << 16);  // complete: what the decoders' tables need
    if (t != 0) {
      EXPECT_EQ(cost, plain_huffman_cost(freq));  // the limit did not bind
    }
  }
  std::vector<uint8_t> one(3);
  uint32_t single[3] = {0, 4, 0};
  EXPECT_EQ(lha::build_code_lengths(single, 3, 16, one.data()), 1);
  EXPECT_EQ(one, (std::vector<uint8_t>{0, 0, 0}));
}

TEST(HuffmanEncode, CanonicalCodesCountUpByLengthThenSymbol) {
  const uint8_t len[] = {3, 0, 2, 3, 2, 3, 3};
  uint16_t code[7];
  lha::build_codes(len, 7, code);
  EXPECT_EQ(code[2], 0b00);
  EXPECT_EQ(code[4], 0b01);
  EXPECT_EQ(code[0], 0b100);
  EXPECT_EQ(code[3], 0b101);
  EXPECT_EQ(code[5], 0b110);
  EXPECT_EQ(code[6], 0b111);
}

// ---- the peers -----------------------------------------------------------------

#ifndef _WIN32
bool have(const char* tool) {
  return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0;
}

Bytes read_all(const sfs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

// A level-0 archive of the cases as one method and level writes them.
void write_archive(const sfs::path& path, lha::Method m, lha::Level level) {
  std::string arc;
  for (const Case& c : cases()) {
    Bytes in = c.make(m);
    if (in.empty()) continue;  // an empty file is stored, not compressed
    Bytes packed = encode(m, level, in);
    testing_lha::Fields f;
    f.method = lha::method_name(m);
    f.packed = static_cast<uint32_t>(packed.size());
    f.original = static_cast<uint32_t>(in.size());
    f.time = testing_lha::dos_time(2024, 5, 6, 7, 8, 10);
    f.crc = lha::crc16(0, in.data(), in.size());
    arc += testing_lha::level0(f, c.name);
    arc.append(packed.begin(), packed.end());
  }
  arc += '\0';
  std::ofstream(path, std::ios::binary).write(arc.data(), static_cast<std::streamsize>(arc.size()));
}

TEST(EncodePeers, LhasaSevenZipBsdtarAndJlhaExtractWhatWeWrite) {
  struct Peer {
    const char* tool;
    const char* command;  // %a archive, %d folder to extract into
  };
  const Peer peers[] = {{"lhasa", "cd %d && lhasa xq %a"},
                        {"7zz", "7zz x -y -o%d %a"},
                        {"bsdtar", "bsdtar -xf %a -C %d"},
                        {"jlha", "cd %d && jlha xq %a"}};
  int ran = 0;
  sfs::path tmp = sfs::temp_directory_path() / ("encode_peers_" + std::to_string(::getpid()));
  sfs::remove_all(tmp);
  for (lha::Method m : kMethods) {
    for (lha::Level level : kLevels) {
      // The levels differ in parsing and block sizes, not in how blocks are
      // written: one method at every level is enough.
      if (m != lha::Method::kLh5 && level != lha::Level::kDefault) continue;
      std::string tag = std::string(lha::method_name(m)).substr(1, 3) + level_name(level);
      sfs::path arc = tmp / (tag + ".lzh");
      sfs::create_directories(tmp);
      write_archive(arc, m, level);
      for (const Peer& p : peers) {
        if (!have(p.tool)) continue;
        SCOPED_TRACE(tag + " " + p.tool);
        sfs::path dir = tmp / (tag + "_" + p.tool);
        sfs::create_directories(dir);
        std::string cmd = p.command;
        cmd.replace(cmd.find("%d"), 2, dir.string());
        cmd.replace(cmd.find("%a"), 2, arc.string());
        ASSERT_EQ(std::system((cmd + " >/dev/null 2>&1").c_str()), 0) << cmd;
        for (const Case& c : cases()) {
          Bytes in = c.make(m);
          if (in.empty()) continue;
          EXPECT_TRUE(read_all(dir / c.name) == in) << c.name;
        }
        ++ran;
      }
    }
  }
  sfs::remove_all(tmp);
  if (ran == 0) GTEST_SKIP() << "none of lhasa, 7zz, bsdtar, jlha is installed";
}
#endif

}  // namespace
