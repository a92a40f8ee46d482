// The table that numbers shortened names (NamePrefixes / PrefixCounts), part
// of the form's state and filled by the name helpers while a listing is read.
#pragma once
#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

namespace sorvane {

// Counts how often each shortened-name prefix has been used in one listing.
// NamePrefixes/PrefixCounts keep the table in order of first use; the map
// keeps lookups constant-time however many prefixes a listing has.
class PrefixTable {
 public:
  std::vector<std::string> NamePrefixes;
  std::vector<int> PrefixCounts;
  // How many times prefix has now been counted, 1 on its first use.
  int Count(const std::string& prefix);
  void Clear();

 private:
  std::unordered_map<std::string, size_t> index_;
};

}  // namespace sorvane
