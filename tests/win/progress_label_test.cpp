// The self-extractor's progress label: an entry's name as the label is given
// it, with nothing in it that drives or reorders the text.
#include <gtest/gtest.h>

#include "lha/sfx/progress_label.h"

namespace {

TEST(ProgressLabel, ShowsControlsAndBidiAsQuestionMarks) {
  struct Case { const char* name; const wchar_t* label; };
  for (const Case& c : std::vector<Case>{
           {"report\u202Efdp.exe", L"report?fdp.exe"},      // RLO: would read "reportexe.pdf"
           {"a\u2066b\u2069c\u200Fd.txt", L"a?b?c?d.txt"},  // isolates and a mark
           {"esc\x1b[2Jx\x7f\u0085.txt", L"esc?[2Jx??.txt"},  // C0, DEL, C1
           {"docs/\u65E5\u672C\u8A9E.txt", L"docs/\u65E5\u672C\u8A9E.txt"},  // kept whole
       }) {
    EXPECT_EQ(lha::sfx::progress_label(c.name), c.label) << c.name;
  }
}

}  // namespace
