// Replays every input kept in tests/fuzz/regressions (findings of the
// archive fuzz targets, minimised, and a few hand-made hostile archives)
// through the target's own steps: read, decode all, `l`, `v`, `t`; the
// resync target's (resync_*) through its steps. Under the sanitizer tier
// this is the fuzz targets without the fuzzer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/engine/command_fixture.h"
#include "tests/fuzz/fuzz_steps.h"
#include "tests/fuzz/resync_steps.h"

namespace {

namespace fs = std::filesystem;

fs::path regressions_dir() { return fs::path(SORVANE_SOURCE_DIR) / "tests" / "fuzz" / "regressions"; }

std::vector<std::string> regression_files() {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& it : fs::directory_iterator(regressions_dir(), ec))
    if (it.is_regular_file() && it.path().extension() != ".md")
      names.push_back(it.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class FuzzRegression : public testing::TestWithParam<std::string> {};

TEST_P(FuzzRegression, FinishesWithAReadSideAnswer) {
  std::string bytes = lha_test::read_file(regressions_dir() / GetParam());
  if (GetParam().rfind("resync_", 0) == 0) {  // the resync target's: the damage between two entries
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    for (const std::string& f : lha_fuzz::resync_steps(data, bytes.size())) ADD_FAILURE() << f;
    return;
  }
  lha_test::TempDir tmp;
  lha_fuzz::StepsReport r = lha_fuzz::run_steps(reinterpret_cast<const uint8_t*>(bytes.data()),
                                                bytes.size(), tmp.base() + "input.lzh");
  for (const std::string& f : r.faults) ADD_FAILURE() << f;
  EXPECT_TRUE(lha_fuzz::read_side_code(r.list_code)) << r.list_code;
  if (r.full) {
    EXPECT_TRUE(lha_fuzz::read_side_code(r.test_code)) << r.test_code;
  }
}

std::string test_name(const testing::TestParamInfo<std::string>& info) {
  std::string s = info.param;
  for (char& c : s)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return s;
}

INSTANTIATE_TEST_SUITE_P(Inputs, FuzzRegression, testing::ValuesIn(regression_files()), test_name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(FuzzRegression);

}  // namespace
