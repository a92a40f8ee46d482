// Every fake behind one Platform, and a fixture holding a Form1 on them.
#pragma once
#include <gtest/gtest.h>

#include "app/form1.h"
#include "fakes/fake_archiver.h"
#include "fakes/fake_dialog.h"
#include "fakes/fake_system.h"
#include "fakes/fake_window.h"

namespace sorvane::fakes {

struct Fakes {
  EventLog log;
  FakeArchiver archiver{log};
  FakeDialog dialog{log};
  FakeClipboard clipboard{log};
  FakeShell shell{log};
  FakeSystem system{log};
  FakeHelp help;
  FakePointer pointer{log};
  FakeMessageBox msgbox{log};
  FakeWindow window{log};

  Fakes() { system.written = &archiver.written; }
  Fakes(const Fakes&) = delete;

  Platform platform() {
    return {archiver, dialog, clipboard, shell, system, help, pointer, msgbox, window};
  }
};

class FormTest : public testing::Test {
 protected:
  Fakes fx;
  Form1 form{fx.platform()};

  // Puts rows in the list as a listing would, with their stored names.
  void ShowRows(const std::vector<std::string>& names, const std::string& archive) {
    form.ArchivePath = archive;
    for (const std::string& n : names) {
      fx.window.rows.push_back({(n + std::string(12, ' ')).substr(0, 12) + " rest", false});
      form.EntryNames.push_back(n);
    }
    fx.window.rows.push_back({"  3 files   totals", false});
  }
};

}  // namespace sorvane::fakes
