// Result codes of every command, shared by the CLI (exit status) and the DLL
// (return value of UnLha). 0 is success; warnings are small numbers; errors
// have bit 15 set, so a 16-bit caller sees them too, and distinct low bytes
// (0x10..0x20), so the CLI's exit status (code & 0xFF) tells them apart.
#pragma once
#include <stdexcept>
#include <string>

namespace lha {

enum Result : int {
  kOk = 0,
  kWarnSkipped = 1,        // some entries were skipped (unsafe name, not newer, ...)
  kErrUsage = 0x8010,      // bad command line or switch
  kErrOpenArchive = 0x8011,  // archive missing or unreadable
  kErrNotArchive = 0x8012,   // no LHA header found
  kErrBadHeader = 0x8013,    // damaged or truncated header
  kErrData = 0x8014,         // CRC mismatch or corrupt compressed data
  kErrUnsupported = 0x8015,  // unknown method
  kErrWrite = 0x8016,        // cannot create or write a file
  kErrReadInput = 0x8017,    // an input file to add cannot be read
  kErrNoMatch = 0x8018,      // a name matched no entry
  kErrUnsafePath = 0x8019,   // an entry would land outside the base folder
  kErrOutputCut = 0x801A,    // output text did not fit the caller's area
  kErrCancelled = 0x801B,    // the user pressed Cancel
  kErrSelfAdd = 0x801C,      // the archive was named as an input
  kErrAmbiguous = 0x801D,    // an exact name stood for more than one entry
  kErrDamaged = 0x801E,      // the archive is damaged: parts of it could not be read
  kErrInternal = 0x801F,
  kErrBusy = 0x8020,         // another command kept the archive past the wait limit
};

// A short English text for a code, for messages and the README.
const char* result_text(int code);

// The one way the engine fails inside: thrown, caught by the command layer,
// turned into a result code and a message naming what failed.
class Error : public std::runtime_error {
 public:
  Error(Result code, const std::string& what) : std::runtime_error(what), code_(code) {}
  Result code() const { return code_; }

 private:
  Result code_;
};

}  // namespace lha
