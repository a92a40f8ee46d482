// CP932 through the Win32 code page 932. Both directions first try the whole
// string in one call and only fall back to one character at a time when it
// holds something that does not convert: MB_ERR_INVALID_CHARS fails a whole
// call, and the default character would hide which character was lost.
#include <windows.h>

#include "lha/text_codec.h"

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

void append_utf16(std::string& out, const std::wstring& w) {
  for (size_t i = 0; i < w.size(); ++i) {
    char32_t c = w[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < w.size() && w[i + 1] >= 0xDC00 && w[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (w[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kReplacement;
    }
    append_utf8(out, c);
  }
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

}  // namespace

std::string cp932_to_utf8(std::string_view bytes) {
  std::string out;
  std::wstring w;
  // Windows reads a lone 0x80 as U+0080; iconv, like the code page's own
  // table of characters, has nothing there. Agree with iconv.
  bool has_80 = bytes.find('\x80') != std::string_view::npos;
  if (!has_80 && decode(bytes.data(), static_cast<int>(bytes.size()), w)) {
    append_utf16(out, w);
    return out;
  }
  for (size_t i = 0; i < bytes.size();) {
    auto c = static_cast<uint8_t>(bytes[i]);
    w.clear();
    if (is_lead(c) && i + 1 < bytes.size() && decode(bytes.data() + i, 2, w)) {
      i += 2;
    } else if (!is_lead(c) && c != 0x80 && decode(bytes.data() + i, 1, w)) {
      i += 1;
    } else {
      w.assign(1, static_cast<wchar_t>(kReplacement));
      i += 1;
    }
    append_utf16(out, w);
  }
  return out;
}

std::string utf8_to_cp932(std::string_view utf8) {
  // UTF-8 to UTF-16 by hand: the input is well-formed (text.cpp checked it).
  std::wstring w;
  w.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    char32_t c;
    size_t n = decode_utf8(utf8, i, c);
    if (n == 0) {
      c = '?';
      n = 1;
    }
    i += n;
    if (c >= 0x10000) {
      w += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
      w += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      w += static_cast<wchar_t>(c);
    }
  }
  std::string out;
  if (encode(w.data(), static_cast<int>(w.size()), out)) return out;
  for (size_t i = 0; i < w.size();) {
    int n = (w[i] >= 0xD800 && w[i] <= 0xDBFF && i + 1 < w.size()) ? 2 : 1;
    if (!encode(w.data() + i, n, out)) out += '?';
    i += static_cast<size_t>(n);
  }
  return out;
}

}  // namespace lha::text_detail
