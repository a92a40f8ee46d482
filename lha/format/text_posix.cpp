// CP932 through iconv. iconv stops at the first byte it cannot take; we put
// in the replacement (U+FFFD one way, '?' the other) and go on after it.
#include <iconv.h>

#include <cerrno>

#include "lha/common/result.h"
#include "lha/format/text_codec.h"

namespace lha::text_detail {
namespace {

// One converter per direction and thread; iconv_t is not shareable.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1))
      throw Error(kErrInternal, std::string("iconv cannot convert ") + from + " to " + to);
  }
  ~Converter() { iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts s; at a byte it cannot take, calls on_bad(out, rest) which
  // appends a replacement and returns how many input bytes to skip.
  template <typename OnBad>
  std::string run(std::string_view s, OnBad on_bad) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    std::string out;
    char buf[1024];
    char* in = const_cast<char*>(s.data());
    size_t in_left = s.size();
    while (in_left > 0) {
      char* o = buf;
      size_t o_left = sizeof buf;
      size_t rc = iconv(cd_, &in, &in_left, &o, &o_left);
      out.append(buf, static_cast<size_t>(o - buf));
      if (rc != static_cast<size_t>(-1)) continue;
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL (cut short at the end): replace and step over.
      size_t skip = on_bad(out, std::string_view(in, in_left));
      in += skip;
      in_left -= skip;
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
  }

 private:
  iconv_t cd_;
};

}  // namespace

std::string cp932_to_utf8(std::string_view bytes) {
  thread_local Converter conv("UTF-8", "CP932");
  return conv.run(bytes, [](std::string& out, std::string_view) {
    append_utf8(out, kReplacement);
    return size_t{1};
  });
}

std::string utf8_to_cp932(std::string_view utf8) {
  thread_local Converter conv("CP932", "UTF-8");
  return conv.run(utf8, [](std::string& out, std::string_view rest) {
    out += '?';
    char32_t c;
    size_t n = decode_utf8(rest, 0, c);
    return n ? n : size_t{1};
  });
}

}  // namespace lha::text_detail
