// The form-level state of the one window, Form1, and the platform it talks
// to. The handlers (Form1) and the procedures of archiver/ and ops/ all work
// on this one struct, as the window's private procedures share its module
// state. Every string here is Shift-JIS (CP932) bytes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "form/prefix_table.h"
#include "platform/archiver.h"
#include "platform/clipboard.h"
#include "platform/file_dialog.h"
#include "platform/help.h"
#include "platform/message_box.h"
#include "platform/pointer.h"
#include "platform/shell.h"
#include "platform/window.h"

namespace sorvane {

struct Platform {
  IArchiver& archiver;
  IFileDialog& dialog;
  IClipboard& clipboard;
  IShell& shell;
  ISystem& system;
  IHelp& help;
  IPointer& pointer;
  IMessageBox& msgbox;
  IWindow& window;
};

// The room every archive command hands the library.
constexpr uint32_t kOutputRoom = 20000;

struct FormState {
  explicit FormState(const Platform& p) : platform(p) {}

  Platform platform;

  std::string ArchivePath;      // the open archive; "" when none
  std::string OutputBuffer;     // the library's text area; its text ends at the first NUL
  uint32_t OutputSize = 0;      // the room handed with it
  // The stored name of each entry row, by row: EntryNames[i] belongs to row i
  // of List1 and leaves with it when the row is deleted.
  std::vector<std::string> EntryNames;
  PrefixTable Prefixes;         // NamePrefixes / PrefixCounts, numbering the ~n names
  std::string ViewerPath;       // program associated with .txt, found at start-up
  // %TMP% + "\readme.txt"; its folder receives shown entries. "" when TMP has
  // no CP932 form.
  std::string TempTextPath;
  std::vector<std::string> ArgFiles;  // paths cut from the command line, in order
  CommonDialog CMDialog1;       // the common dialog's settings, kept between uses
};

}  // namespace sorvane
