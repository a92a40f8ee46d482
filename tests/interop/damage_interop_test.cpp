// The damage table of tests/engine/damage_cases.h on archives jlha wrote:
// header levels 0, 1 and 2, stored, -lh5- and -lh7- data, every kind of
// damage done to the first, a middle and the last entry.
#include <gtest/gtest.h>

#include "damage_cases.h"
#include "peers.h"

namespace {

namespace sfs = std::filesystem;

TEST(InteropDamage, JlhaArchivesReadOnAfterDamage) {
  if (interop::shell("command -v jlha >/dev/null").status != 0)
    GTEST_SKIP() << "jlha not installed";
  std::vector<std::pair<std::string, std::string>> files;
  for (int i = 0; i < 5; ++i) {
    std::string text;
    for (int line = 0; text.size() < 300u + 900u * i; ++line) {
      text += "jlha entry ";
      text += std::to_string(i);
      text += ", line ";
      text += std::to_string(line * 7 + i);
      text += '\n';
    }
    files.emplace_back(std::string("j") + char('0' + i) + ".txt", text);
  }
  lha_test::TempDir t;
  std::string names;
  for (const auto& [name, bytes] : files) {
    lha_test::write_file(t.path() / name, bytes);
    names += " " + name;
  }
  for (char level : {'0', '1', '2'}) {
    for (const char* method : {"z", "o5", "o7"}) {
      const std::string arc = std::string("j") + level + method + ".lzh";
      auto made = interop::shell("cd " + interop::quote(t.path()) + " && jlha a" + level + method +
                                 "q " + arc + names);
      ASSERT_EQ(made.status, 0) << made.text;
      const std::string archive = lha_test::read_file(t.path() / arc);
      const damage::Layout layout = damage::layout_of(archive);
      ASSERT_EQ(layout.header.size(), files.size()) << arc;
      for (damage::Kind kind : damage::kKinds) {
        for (size_t k : {size_t{0}, size_t{2}, files.size() - 1}) {
          SCOPED_TRACE(arc + ", entry " + std::to_string(k) + ": " + damage::kind_name(kind));
          damage::check(damage::apply(kind, archive, layout, k), files);
        }
      }
    }
  }
}

}  // namespace
