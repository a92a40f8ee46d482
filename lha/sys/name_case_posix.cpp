// fold_name_case off Windows: ASCII letters only (see name_case.h).
#include "lha/sys/name_case.h"

namespace lha {

std::string fold_name_case(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

}  // namespace lha
