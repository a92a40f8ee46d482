// Charset conversion both ways, the replacements for what does not convert,
// the archive charset guess, and the terminal-safe filter.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "lha/archive/archive.h"
#include "lha/format/text.h"
#include "lha/sys/fs.h"

namespace {

using lha::Charset;

TEST(Text, ConvertsBothWays) {
  struct Case {
    const char* utf8;
    Charset cs;
    const char* bytes;
  } cases[] = {
      {"日本語.txt", Charset::kCp932, "\x93\xFA\x96\x7B\x8C\xEA.txt"},
      {"日本語.txt", Charset::kEucJp, "\xC6\xFC\xCB\xDC\xB8\xEC.txt"},
      {"日本語.txt", Charset::kUtf8, "日本語.txt"},
      {"ｱｲ", Charset::kCp932, "\xB1\xB2"},  // half-width katakana
      {"ｱｲ", Charset::kEucJp, "\x8E\xB1\x8E\xB2"},
      {"表", Charset::kCp932, "\x95\x5C"},  // second byte is '\\'
      {"表", Charset::kEucJp, "\xC9\xBD"},
      {"～", Charset::kCp932, "\x81\x60"},  // the Windows reading: U+FF5E
      {"～", Charset::kEucJp, "\xA1\xC1"},
      {"①", Charset::kCp932, "\x87\x40"},  // NEC row 13
      {"①", Charset::kEucJp, "\xAD\xA1"},
      {"plain ASCII", Charset::kCp932, "plain ASCII"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(lha::to_utf8(c.bytes, c.cs), c.utf8);
    EXPECT_EQ(lha::from_utf8(c.utf8, c.cs), c.bytes);
  }
}

TEST(Text, UnmappableBecomesQuestionMark) {
  struct Case {
    const char* utf8;
    Charset cs;
    const char* bytes;
  } cases[] = {
      {"caf\xC3\xA9", Charset::kCp932, "caf?"},   // é: no best-fit 'e'
      {"a\xF0\x9F\x98\x80z", Charset::kCp932, "a?z"},  // one '?' for one emoji
      {"\xED\x95\x9C", Charset::kEucJp, "?"},       // Hangul
      {"髙", Charset::kEucJp, "?"},                 // IBM row of CP932, not in JIS X 0208
      {"a\xFF" "b", Charset::kCp932, "a?b"},        // malformed UTF-8
      {"a\xC3" "b", Charset::kUtf8, "a?b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(lha::from_utf8(c.utf8, c.cs), c.bytes);
  }
  EXPECT_EQ(lha::from_utf8("髙", Charset::kCp932), "\xFB\xFC");
}

TEST(Text, InvalidBecomesReplacementCharacter) {
  struct Case {
    const char* bytes;
    Charset cs;
    const char* utf8;
  } cases[] = {
      {"ab\x81", Charset::kCp932, "ab\xEF\xBF\xBD"},  // lead byte cut off
      {"a\x81 b", Charset::kCp932, "a\xEF\xBF\xBD b"},  // lead byte without a trail
      {"\xA4", Charset::kEucJp, "\xEF\xBF\xBD"},
      {"x\x8F\xB0\xA1y", Charset::kEucJp, "x\xEF\xBF\xBDy"},  // JIS X 0212: one U+FFFD
      {"\xC3\x28", Charset::kUtf8, "\xEF\xBF\xBD("},
      {"\xED\xA0\x80", Charset::kUtf8, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(lha::to_utf8(c.bytes, c.cs), c.utf8);
  }
}

TEST(Text, GuessCharset) {
  const std::string sjis = "\x93\xFA\x96\x7B.txt", euc = "\xC6\xFC\xCB\xDC.txt", utf8 = "日本.txt";
  struct Case {
    const char* what;
    std::vector<std::string> names;
    uint8_t os;
    Charset want;
  } cases[] = {
      {"DOS", {sjis}, 'M', Charset::kCp932},
      {"DOS, even if it reads as UTF-8", {utf8}, 'M', Charset::kCp932},
      {"Windows NT", {utf8}, 'w', Charset::kCp932},
      {"generic OS id (old DOS programs)", {euc}, 0, Charset::kCp932},
      {"Unix, UTF-8", {"a.txt", utf8}, 'U', Charset::kUtf8},
      {"Unix, EUC-JP", {euc, "b.txt"}, 'U', Charset::kEucJp},
      {"Unix, Shift-JIS", {sjis}, 'U', Charset::kCp932},
      {"Unix, ASCII only", {"a", "b/c"}, 'U', Charset::kCp932},
      // E0A1 is good EUC-JP and good Shift-JIS: no reason to leave CP932...
      {"Unix, ambiguous alone", {"\xE0\xA1"}, 'U', Charset::kCp932},
      // ...until another name of the archive settles it.
      {"Unix, settled by another name", {"\xE0\xA1", "\xA4\xA2"}, 'U', Charset::kEucJp},
      {"Unix, UTF-8 and EUC-JP mixed", {utf8, euc}, 'U', Charset::kCp932},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(lha::guess_charset(c.names, c.os), c.want);
  }
}

TEST(Text, PrintableRemovesControls) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"\x1B]2;title\x07\n", "?]2;title??"},
      {"a\x7F" "b", "a?b"},
      {"\xC2\x9B" "31m", "?31m"},  // C1 CSI as UTF-8
      {"\x9B" "31m", "?31m"},      // a lone CSI byte
      {"日本語 ok", "日本語 ok"},
      {"tab\there", "tab?here"},
      // Bidirectional controls reorder what follows: "rlo<RLO>txt.exe" shows
      // as "rloexe.txt". Other punctuation of the same blocks stays.
      {"rlo\xE2\x80\xAEtxt.exe", "rlo?txt.exe"},
      {"\xE2\x81\xA6" "x" "\xE2\x81\xA9" "\xE2\x80\x8F", "?x??"},  // LRI, PDI, RLM
      {"\xD8\x9C" "a", "?a"},                                       // Arabic letter mark
      {"a\xE2\x80\x94" "b\xE2\x80\xA6", "a\xE2\x80\x94" "b\xE2\x80\xA6"},  // dash, ellipsis
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(lha::printable(c.in), c.out);
  }
}

TEST(Text, PrintableOnCorpusName) {
  const char* env = std::getenv("SORVANE_CORPUS");
  std::string path = std::string(env ? env : SORVANE_CORPUS_DEFAULT) + "/regression/badterm.lzh";
  auto f = lha::fs::open_read(path);
  if (!f) GTEST_SKIP() << "corpus archive not found: " << path;
  lha::Archive a = lha::read_archive(*f);
  ASSERT_FALSE(a.entries.empty());
  bool had_escape = false;
  for (const auto& e : a.entries) {
    had_escape = had_escape || e.path.find('\x1B') != std::string::npos;
    std::string shown = lha::printable(e.path);
    for (char ch : shown) {
      auto c = static_cast<unsigned char>(ch);
      EXPECT_FALSE(c < 0x20 || c == 0x7F) << shown;
    }
  }
  EXPECT_TRUE(had_escape);
}

}  // namespace
