// Open and ListArchive: the dialog, caption, command line, clipboard, pointer
// order, the emptied text area, and the retry when the text did not fit.
#include <gtest/gtest.h>

#include "fakes/fake_platform.h"
#include "fakes/listing_text.h"
#include "form/texts.h"

namespace sorvane {
namespace {

using fakes::Entry;
using fakes::ListingText;
using Strings = std::vector<std::string>;

class Open : public fakes::FormTest {
 protected:
  void OpenWith(const std::string& path, const std::string& listing) {
    fx.dialog.answers.push_back(fakes::Ok(path));
    fx.archiver.replies.push_back(fakes::Text(listing));
    form.OPEN_Click();
  }
};

TEST_F(Open, ListsThePickedArchive) {
  std::string listing = ListingText({{"A.TXT"}, {"B.TXT"}, {"C.TXT"}});
  OpenWith("C:\\ARC\\A.LZH", listing);

  ASSERT_EQ(fx.dialog.shown.size(), 1u);
  const CommonDialog& d = fx.dialog.shown[0].settings;
  EXPECT_FALSE(fx.dialog.shown[0].save);
  EXPECT_EQ(d.Filter, texts::kOpenFilter);
  EXPECT_EQ(d.FileName, "*.LZH");
  EXPECT_EQ(d.DialogTitle, texts::kOpenTitle);
  EXPECT_EQ(d.FilterIndex, 1);
  EXPECT_EQ(d.Flags, 6);
  EXPECT_TRUE(d.CancelError);
  EXPECT_EQ(d.MaxFileSize, 1024);

  EXPECT_EQ(form.ArchivePath, "C:\\ARC\\A.LZH");
  EXPECT_EQ(fx.log.Only({"caption", "clear", "busy", "UnLha", "clipboard", "normal"}),
            (Strings{"caption Sorvane Ver.97.12  C:\\ARC\\A.LZH", "clear", "busy",
                     "UnLha l \"C:\\ARC\\A.LZH\" -x1", "clipboard", "normal"}));
  EXPECT_EQ(fx.archiver.calls[0].size, 20000u);
  EXPECT_EQ(fx.clipboard.texts, Strings{listing});
  EXPECT_EQ(fx.window.rows.size(), 4u);
  EXPECT_EQ(form.EntryNames, (Strings{"A.TXT", "B.TXT", "C.TXT"}));
}

// Sizes are grouped with the user's thousands separator, as the system
// gives it; the size fields keep their 12 columns: a separator of two bytes
// (a full-width comma) still fits 8 digits, a longer one is not used.
TEST(OpenSeparator, SizesAreGroupedWithTheSystemsSeparator) {
  struct Case { std::string separator, small, large; };
  for (const Case& c : std::vector<Case>{
           {",", "12,345", "99,999,999"},
           {".", "12.345", "99.999.999"},
           {"\x81\x43", "12\x81\x43" "345", "99\x81\x43" "999\x81\x43" "999"},  // ，
           {"", "12345", "99999999"},
           {"\x81\x43\x81\x43", "12345", "99999999"},
       }) {
    fakes::Fakes fx;
    Form1 form(fx.platform());
    fx.system.thousands = c.separator;
    fx.dialog.answers.push_back(fakes::Ok("C:\\A.LZH"));
    const Entry totals{"", "12345", "99999999", " 45.9%", "97-12-01", "12:34:56"};
    fx.archiver.replies.push_back(fakes::Text(ListingText({{"A.TXT", "   12345", "99999999"}}, totals)));
    form.OPEN_Click();
    ASSERT_EQ(fx.window.rows.size(), 2u);
    for (const auto& row : fx.window.rows) {
      EXPECT_EQ(row.text.size(), 63u) << row.text;
      EXPECT_EQ(row.text.substr(13, 12), std::string(12 - c.small.size(), ' ') + c.small) << row.text;
      EXPECT_EQ(row.text.substr(26, 12), std::string(12 - c.large.size(), ' ') + c.large) << row.text;
      EXPECT_EQ(row.text.substr(38), "  45.9% 97-12-01 12:34:56");
    }
  }
}

TEST_F(Open, PathWithASpaceIsQuoted) {
  OpenWith("C:\\MY DATA\\A.LZH", ListingText({}));
  EXPECT_EQ(fx.archiver.Commands(), Strings{"l \"C:\\MY DATA\\A.LZH\" -x1"});
}

TEST_F(Open, SecondArchiveReplacesRowsAndNumbersFromOne) {
  OpenWith("C:\\A.LZH", ListingText({{"LONGFILENAME.TXT"}, {"LONGFILEOTHER.TXT"}}));
  OpenWith("C:\\B.LZH", ListingText({{"LONGFILEBACKUP.TXT"}}));
  ASSERT_EQ(fx.window.rows.size(), 2u);
  EXPECT_EQ(fx.window.rows[0].text.substr(0, 12), "LONGFI~1.TXT");
  EXPECT_EQ(form.EntryNames, Strings{"LONGFILEBACKUP.TXT"});
  EXPECT_EQ(fx.window.caption, "Sorvane Ver.97.12  C:\\B.LZH");
}

TEST_F(Open, CancelKeepsTheRowsAndEmptiesThePath) {
  OpenWith("C:\\A.LZH", ListingText({{"A.TXT"}}));
  fx.archiver.calls.clear();
  fx.dialog.answers.push_back(fakes::Cancel());
  form.OPEN_Click();
  EXPECT_EQ(form.ArchivePath, "");
  EXPECT_TRUE(fx.archiver.calls.empty());
  EXPECT_EQ(fx.window.rows.size(), 2u);
  EXPECT_EQ(fx.window.caption, "Sorvane Ver.97.12  C:\\A.LZH");
}

TEST_F(Open, OtherDialogFailureListsTheOpenArchiveAgain) {
  OpenWith("C:\\A.LZH", ListingText({{"LONGFILENAME.TXT"}}));
  fx.dialog.answers.push_back({1, ""});
  fx.archiver.replies.push_back(fakes::Text(ListingText({{"LONGFILENAME.TXT"}})));
  form.OPEN_Click();
  EXPECT_EQ(form.ArchivePath, "C:\\A.LZH");
  EXPECT_EQ(fx.archiver.Commands().back(), "l \"C:\\A.LZH\" -x1");
  EXPECT_EQ(fx.window.rows[0].text.substr(0, 12), "LONGFI~1.TXT");  // tables cleared
}

TEST_F(Open, FailedListingShowsNothingOfTheLastOne) {
  OpenWith("C:\\A.LZH", ListingText({{"A.TXT"}, {"B.TXT"}}));
  fx.dialog.answers.push_back(fakes::Ok("C:\\BROKEN.LZH"));
  fx.archiver.replies.push_back(fakes::Code(0x8012));  // writes no text
  form.OPEN_Click();
  EXPECT_TRUE(fx.window.rows.empty());
  EXPECT_TRUE(form.EntryNames.empty());
  EXPECT_EQ(fx.clipboard.texts.back(), "");
  EXPECT_EQ(fx.log.events.back(), "normal");
}

TEST_F(Open, TextThatDidNotFitIsListedAgainWithTheRoomItNeeds) {
  std::vector<Entry> entries;
  for (int i = 0; i < 10000; ++i) entries.push_back({"DIR/FILE" + std::to_string(i) + ".TXT"});
  std::string listing = ListingText(entries);
  ASSERT_GT(listing.size(), 20000u);
  fx.archiver.replies.push_back(fakes::Text(listing));
  fx.archiver.replies.push_back(fakes::Text(listing));
  fx.dialog.answers.push_back(fakes::Ok("C:\\BIG.LZH"));
  form.OPEN_Click();

  ASSERT_EQ(fx.archiver.calls.size(), 2u);
  EXPECT_EQ(fx.archiver.calls[0].size, 20000u);
  EXPECT_EQ(fx.archiver.calls[1].size, listing.size() + 1);
  EXPECT_EQ(fx.archiver.calls[1].area, listing.size() + 1);
  EXPECT_EQ(fx.archiver.calls[1].command, fx.archiver.calls[0].command);
  EXPECT_EQ(fx.clipboard.texts.back(), listing);
  ASSERT_EQ(fx.window.rows.size(), 10001u);
  EXPECT_EQ(form.EntryNames.back(), "DIR/FILE9999.TXT");
  EXPECT_EQ(fx.window.rows[9999].text.substr(0, 12), "FILE9999.TXT");
}

}  // namespace
}  // namespace sorvane
