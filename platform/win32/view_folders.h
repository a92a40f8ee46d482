// The folders Read text extracts into, one per shown entry, inside the TMP
// folder: "Sorvane-view-PID-N", made new (CreateDirectory fails on any name
// already there), so nothing of another program's is in one. They go at
// exit with their files, except one whose viewer still runs; what a run
// left (its viewer ran on, or the run was killed) goes when a later run
// starts, once that run's process is gone. A file some program holds open
// cannot be deleted and stays, with its folder, for the next sweep.
#pragma once
#include <string>
#include <vector>

#include "platform/win32/win.h"

namespace sorvane::win32 {

class ViewFolders {
 public:
  ViewFolders() = default;
  ViewFolders(const ViewFolders&) = delete;
  ViewFolders& operator=(const ViewFolders&) = delete;
  ~ViewFolders();  // removes ours, but not while their viewer runs

  // A new empty folder in parent; "" when none could be made.
  std::wstring Make(const std::wstring& parent);
  // The viewer started on folder's file: its folder stays while it runs.
  // Takes the process handle.
  void Started(const std::wstring& folder, HANDLE process);

  // Removes from `temp` what earlier runs left, whose process has ended.
  static void SweepStale(const std::wstring& temp);

 private:
  struct Made {
    std::wstring path;
    HANDLE viewer = nullptr;
  };
  std::vector<Made> made_;
  unsigned next_ = 0;
};

}  // namespace sorvane::win32
