// The window's own commands: menu state, the popup, the list's size, select
// all and copy, help, version, exit, and the texts the view shows.
#include <gtest/gtest.h>

#include <cstring>

#include "fakes/fake_platform.h"
#include "form/texts.h"

namespace sorvane {
namespace {

using Strings = std::vector<std::string>;
using enum MenuItem;

// Drives the form's event handlers directly and reads the results from the fake window, clipboard,
// help and message box. Rows and their selection live in the fake window, not in the form, so a
// test can change them between two events and see whether the handler looks again. The last test
// needs no form and checks the fixed texts and the menu table.
class Window : public fakes::FormTest {
 protected:
  // Appends ROW0, ROW1 and so on; the selected indexes count from 0 and must be below n.
  void Rows(int n, std::initializer_list<int> selected = {}) {
    for (int i = 0; i < n; ++i) fx.window.ListAdd("ROW" + std::to_string(i));
    fx.window.Select(selected);
  }
};

// Archive items and select all depend only on there being rows, copy on a selection: 3 rows with
// none selected enable all but copy. The three handlers run before the checks, so a failure does
// not tell which of them set an item.
TEST_F(Window, MenuStateFollowsRowsAndSelection) {
  struct Case { int rows; std::vector<int> selected; bool archive_items, allsel, copy; };
  for (const Case& c : std::vector<Case>{
           {0, {}, false, false, false}, {3, {}, true, true, false}, {3, {2}, true, true, true},
           {1, {0}, true, true, true}}) {
    fakes::Fakes f;
    Form1 model(f.platform());
    for (int i = 0; i < c.rows; ++i) f.window.ListAdd("ROW");
    for (int i : c.selected) f.window.rows[i].selected = true;
    model.FILES_Click();
    model.EDIT_Click();
    model.List1_MouseDown(2, 0, 10.0f, 20.0f);
    for (MenuItem m : {FREE, ALLF, DEL, READ, MKE, FREE_P, DEL_P, READ_P}) {
      EXPECT_EQ(f.window.Enabled(m), c.archive_items) << c.rows << " item " << int(m);
    }
    EXPECT_EQ(f.window.Enabled(ALLSEL), c.allsel);
    EXPECT_EQ(f.window.Enabled(copy), c.copy);
    for (MenuItem m : {OPEN, END, BEGINH, KEYW, VARSION}) {
      // The map has a key only for items that were set, so a count of 0 proves more than a look at
      // the value would.
      EXPECT_EQ(f.window.enabled.count(m), 0u);  // never touched
    }
    EXPECT_EQ(f.window.popups, std::vector<MenuItem>{POPUP});  // even when empty
  }
}

TEST_F(Window, StateIsRecomputedOnEveryOpening) {
  Rows(2);
  form.EDIT_Click();
  EXPECT_FALSE(fx.window.Enabled(copy));
  fx.window.Select({1});
  form.EDIT_Click();
  EXPECT_TRUE(fx.window.Enabled(copy));
  // The form is not told that the rows are gone. A state kept from the last opening would leave
  // copy enabled here.
  fx.window.rows.clear();
  form.EDIT_Click();
  EXPECT_FALSE(fx.window.Enabled(copy));
  EXPECT_FALSE(fx.window.Enabled(ALLSEL));
}

TEST_F(Window, OnlyTheRightButtonOpensThePopup) {
  Rows(1);
  // Button 3 contains the bit of 2 but is not equal to it, so the handler has to compare the whole
  // value and not test a bit.
  for (int button : {1, 4, 3}) form.List1_MouseDown(button, 0, 0, 0);
  EXPECT_TRUE(fx.window.popups.empty());
  EXPECT_TRUE(fx.window.enabled.empty());
}

// The list is 200 narrower and 1000 lower than the window: 8000 x 6000 gives 7800 x 5000. If
// either side is below its limit, both list sizes stay, even when the other side is fine. 150 x
// 800 passes the limits but would give -50 and -200, so both are held at 0.
TEST_F(Window, ListFollowsTheWindowSize) {
  struct Case { int outer_w, outer_h, list_w, list_h; };
  for (const Case& c : std::vector<Case>{
           {8000, 6000, 7800, 5000},
           {6360, 5428, 6160, 4428},
           {8000, 700, 6108, 3444},  // too low: unchanged
           {120, 6000, 6108, 3444},  // too narrow: unchanged
           {150, 800, 0, 0},         // would go negative
       }) {
    fakes::Fakes f;
    Form1 model(f.platform());
    f.window.outer_width = c.outer_w;
    f.window.outer_height = c.outer_h;
    model.Form_Resize();
    EXPECT_EQ(f.window.list_width, c.list_w) << c.outer_w << "x" << c.outer_h;
    EXPECT_EQ(f.window.list_height, c.list_h) << c.outer_w << "x" << c.outer_h;
  }
}

// Each copied row ends in a bare line feed, the last one too. Without a selection the header alone
// replaces the clipboard's text.
TEST_F(Window, CopyPutsTheHeaderAndTheSelectedRows) {
  const std::string header = std::string(texts::kCopyHeader) + "\n";
  Rows(7, {0, 2, 5});
  form.copy_Click();
  EXPECT_EQ(fx.clipboard.texts.back(), header + "ROW0\nROW2\nROW5\n");
  form.ALLSEL_Click();
  form.copy_Click();
  EXPECT_EQ(fx.clipboard.texts.back(), header + "ROW0\nROW1\nROW2\nROW3\nROW4\nROW5\nROW6\n");
  for (auto& r : fx.window.rows) r.selected = false;
  form.copy_Click();
  EXPECT_EQ(fx.clipboard.texts.back(), header);
  EXPECT_EQ(fx.clipboard.texts.back().find('\r'), std::string::npos);
}

TEST_F(Window, HelpVersionAndExit) {
  form.BEGINH_Click();
  form.KEYW_Click();
  EXPECT_EQ(fx.help.calls[0], std::make_tuple(std::string("Sorv9712.hlp"), 1u, 99u));
  EXPECT_EQ(fx.help.calls[1], std::make_tuple(std::string("SORV9712.hlp"), 0x0101u, 0u));
  form.VARSION_Click();
  EXPECT_EQ(fx.msgbox.shown, Strings{"Sorvane Ver.97.12 \n\rmade by Oboroya\n\r"});
  // Lenw counts bytes, not characters: A and B are one each, the kana two.
  EXPECT_EQ(form.Lenw("AB\x82\xA0"), 4);
  form.END_Click();
  EXPECT_TRUE(fx.window.closed);
}

TEST(Texts, HeaderCaptionsAndMenus) {
  // The label has one space, two ideographic spaces (81 40) and three spaces
  // between its 2nd and 3rd headings; the copied header six plain spaces.
  const std::string label = texts::kLabel1Caption, copy_header = texts::kCopyHeader;
  const std::string original = "\x83I\x83\x8A\x83W\x83i\x83\x8B";  // オリジナル
  EXPECT_NE(label.find(original + " \x81\x40\x81\x40   \x88\xB3"), std::string::npos);
  EXPECT_NE(copy_header.find(original + "      \x88\xB3"), std::string::npos);

  // Stops the test on a wrong count, because the lines below index the table without a check of
  // their own.
  ASSERT_EQ(texts::kMenuCount, 20u);
  for (size_t i = 0; i < texts::kMenuCount; ++i) {
    // Lookups elsewhere in this test use the item's value as its index, so an entry out of place
    // would make them read another menu's data.
    EXPECT_EQ(int(texts::kMenus[i].item), int(i));  // creation order = MenuItem order
  }
  EXPECT_FALSE(texts::kMenus[int(POPUP)].on_bar);
  EXPECT_TRUE(texts::kMenus[int(HELP)].on_bar);
  EXPECT_TRUE(texts::kMenus[int(NON)].separator);
  EXPECT_EQ(texts::kMenus[int(copy)].help, 33);
  EXPECT_EQ(texts::kMenus[int(READ_P)].parent, POPUP);
  EXPECT_EQ(texts::kMenus[int(KEYW)].caption[1], '-');  // an ASCII hyphen
  EXPECT_STREQ(texts::kMenus[int(FILES)].caption, "\xCC\xA7\xB2\xD9(&F)");  // half-width ﾌｧｲﾙ
}

}  // namespace
}  // namespace sorvane
