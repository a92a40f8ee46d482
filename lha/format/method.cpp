/*
 * Converts between header ids and Method values through one table, whose order must match the enum
 * because a name's index is its value.
 */
#include "lha/format/method.h"

#include <cstring>

namespace lha {

namespace {
constexpr const char* kNames[] = {
    "-lh0-", "-lh1-", "-lh2-", "-lh3-", "-lh4-", "-lh5-", "-lh6-", "-lh7-", "-lhd-",
    "-lz4-", "-lz5-", "-lzs-", "-pm0-", "-pm1-", "-pm2-", "-lk7-",
};
}  // namespace

Method parse_method(std::string_view id5) {
  if (id5.size() != 5) return Method::kUnknown;
  for (size_t i = 0; i < std::size(kNames); ++i)
    if (id5 == kNames[i]) return static_cast<Method>(i);
  return Method::kUnknown;
}

const char* method_name(Method m) {
  auto i = static_cast<size_t>(m);
  return i < std::size(kNames) ? kNames[i] : "-\?\?\?-";
}

}  // namespace lha
