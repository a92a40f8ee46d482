// Compression methods by their 5-byte header id.
#pragma once
#include <cstdint>
#include <string_view>

namespace lha {

enum class Method : uint8_t {
  kLh0, kLh1, kLh2, kLh3, kLh4, kLh5, kLh6, kLh7, kLhd,
  kLz4, kLz5, kLzs,
  kPm0, kPm1, kPm2,
  kLk7,  // LHARK's -lh7- variant
  kUnknown,
};

// "-lh5-" -> Method::kLh5; anything else -> kUnknown.
Method parse_method(std::string_view id5);
// Method::kLh5 -> "-lh5-".
const char* method_name(Method m);
// Stored methods (the data is the file itself).
inline bool is_stored(Method m) {
  return m == Method::kLh0 || m == Method::kLz4 || m == Method::kPm0;
}

}  // namespace lha
