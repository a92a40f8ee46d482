// CP932 through the Win32 code page 932, a character at a time, each one
// asked of the API once (see below). Bytes that are no character
// (MB_ERR_INVALID_CHARS) and characters CP932 lacks (the used-default flag,
// no best fit) are replaced one by one, as the iconv side does.
#include <windows.h>

#include <atomic>

#include "lha/format/text_codec.h"

namespace lha::text_detail {
namespace {

constexpr UINT kCp932 = 932;

bool is_lead(uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Decodes n bytes; false when they are not valid CP932.
bool decode(const char* p, int n, std::wstring& out) {
  int k = MultiByteToWideChar(kCp932, MB_ERR_INVALID_CHARS, p, n, nullptr, 0);
  if (k <= 0) return false;
  size_t at = out.size();
  out.resize(at + static_cast<size_t>(k));
  MultiByteToWideChar(kCp932, MB_ERR_INVALID_CHARS, p, n, out.data() + at, k);
  return true;
}

// Encodes n UTF-16 units; false when one had to be replaced.
bool encode(const wchar_t* p, int n, std::string& out) {
  BOOL used = FALSE;
  int k = WideCharToMultiByte(kCp932, WC_NO_BEST_FIT_CHARS, p, n, nullptr, 0, "?", &used);
  if (k <= 0) return false;
  size_t at = out.size();
  out.resize(at + static_cast<size_t>(k));
  WideCharToMultiByte(kCp932, WC_NO_BEST_FIT_CHARS, p, n, out.data() + at, k, "?", &used);
  if (used) out.resize(at);
  return !used;
}

// Both directions one character at a time, each answer kept for the life of
// the process: a listing holds few distinct characters, and the API's cost
// is per call (under Wine, a checked slow path per character as well). The
// code page is stateless, so a character converts the same whatever stands
// beside it. 0 in a slot: not asked yet.
constexpr uint32_t kNone = 1;  // no character there

uint32_t from_cp932(const char* p, int n) {
  static std::atomic<uint32_t> known[0x10000];
  const unsigned key = n == 1 ? static_cast<uint8_t>(p[0])
                              : static_cast<unsigned>(static_cast<uint8_t>(p[0])) << 8 |
                                    static_cast<uint8_t>(p[1]);
  uint32_t v = known[key].load(std::memory_order_relaxed);
  if (v == 0) {
    std::wstring w;
    v = decode(p, n, w) && w.size() == 1 ? 0x10000u | w[0] : kNone;
    known[key].store(v, std::memory_order_relaxed);
  }
  return v;
}

// CP932 bytes of a character (two in the high and low byte, or one), 0 when
// it has none.
uint16_t to_cp932(char32_t c) {
  static std::atomic<uint16_t> known[0x10000];
  if (c >= 0x10000) return 0;  // no CP932 character lies outside the BMP
  uint16_t v = known[c].load(std::memory_order_relaxed);
  if (v == 0) {
    const wchar_t w = static_cast<wchar_t>(c);
    std::string b;
    v = 0xFFFF;
    if (encode(&w, 1, b) && (b.size() == 1 || b.size() == 2))
      v = b.size() == 1 ? static_cast<uint8_t>(b[0])
                        : static_cast<uint16_t>(static_cast<uint8_t>(b[0]) << 8 |
                                                static_cast<uint8_t>(b[1]));
    known[c].store(v, std::memory_order_relaxed);
  }
  return v == 0xFFFF ? 0 : v;
}

}  // namespace

std::string cp932_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  for (size_t i = 0; i < bytes.size();) {
    auto c = static_cast<uint8_t>(bytes[i]);
    if (c < 0x80) {
      size_t j = i + 1;
      while (j < bytes.size() && static_cast<uint8_t>(bytes[j]) < 0x80) ++j;
      out.append(bytes.substr(i, j - i));
      i = j;
      continue;
    }
    // Windows reads a lone 0x80 as U+0080; iconv, like the code page's own
    // table of characters, has nothing there. Agree with iconv.
    uint32_t v = kNone;
    size_t n = 1;
    if (is_lead(c)) {
      if (i + 1 < bytes.size()) {
        v = from_cp932(bytes.data() + i, 2);
        if (v != kNone) n = 2;
      }
    } else if (c != 0x80) {
      v = from_cp932(bytes.data() + i, 1);
    }
    char32_t u = v == kNone ? kReplacement : static_cast<char32_t>(v & 0xFFFF);
    if (u >= 0xD800 && u <= 0xDFFF) u = kReplacement;
    append_utf8(out, u);
    i += n;
  }
  return out;
}

std::string utf8_to_cp932(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    if (static_cast<uint8_t>(utf8[i]) < 0x80) {
      size_t j = i + 1;
      while (j < utf8.size() && static_cast<uint8_t>(utf8[j]) < 0x80) ++j;
      out.append(utf8.substr(i, j - i));
      i = j;
      continue;
    }
    char32_t c;
    size_t n = decode_utf8(utf8, i, c);
    i += n ? n : 1;
    const uint16_t b = n ? to_cp932(c) : 0;
    if (b == 0) {
      out += '?';
    } else if (b < 0x100) {
      out += static_cast<char>(b);
    } else {
      out += static_cast<char>(b >> 8);
      out += static_cast<char>(b & 0xFF);
    }
  }
  return out;
}

}  // namespace lha::text_detail
