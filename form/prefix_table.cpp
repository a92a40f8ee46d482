/*
 * Numbers each new prefix by its position in two parallel vectors, so both and the map must be
 * cleared together.
 */
#include "form/prefix_table.h"

namespace sorvane {

int PrefixTable::Count(const std::string& prefix) {
  auto [it, fresh] = index_.try_emplace(prefix, NamePrefixes.size());
  if (fresh) {
    NamePrefixes.push_back(prefix);
    PrefixCounts.push_back(0);
  }
  return ++PrefixCounts[it->second];
}

void PrefixTable::Clear() {
  NamePrefixes.clear();
  PrefixCounts.clear();
  index_.clear();
}

}  // namespace sorvane
