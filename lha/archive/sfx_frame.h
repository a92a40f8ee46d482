// Putting a program and an archive together into one self-extracting file,
// and taking such a file apart again when "a" or "d" rewrites its archive.
//
// Other readers look for the archive of a self-extracting file only in its
// first 64 KiB (lhasa, bsdtar), or look at what the program's headers do not
// cover (7-Zip). Our stubs are bigger than 64 KiB, so the archive does not go
// at the end: it goes right after the program's headers, at the first page
// boundary, and the program's sections move behind it, their file offsets
// shifted by a multiple of the alignment the format asks for (PE: section
// PointerToRawData; ELF: segment and section offsets). The program still
// loads, every reader finds the archive, and the end mark stops them before
// the program's code. A program we cannot lay out that way (another format,
// a debug directory, a signature) simply gets the archive appended.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "lha/archive/archive.h"
#include "lha/sys/fs.h"

namespace lha {

struct SfxProgram {
  std::vector<uint8_t> bytes;
  bool archive_inside = true;  // false: another program's layout, archive appended
};

// The program in front of (and around) archive a in f, put back together;
// nullopt when the archive starts at offset 0.
std::optional<SfxProgram> program_of(File& f, const Archive& a);

class SfxFrame {
 public:
  explicit SfxFrame(SfxProgram program);
  // Writes what comes before the archive; the archive follows at out's
  // current position.
  void write_head(File& out);
  // After the archive and its end mark: pads, writes the rest of the
  // program, and fixes the offsets in the headers already written.
  void write_tail(File& out);
  // Where write_head puts the archive relative to the frame's start.
  uint64_t archive_offset() const { return insert_at_; }
  bool inside() const { return inside_; }
  uint64_t program_size() const { return program_.bytes.size(); }

 private:
  SfxProgram program_;
  bool inside_ = false;
  uint64_t head_end_ = 0;   // program bytes [0, head_end_) stay in front
  uint64_t insert_at_ = 0;  // the archive starts here (zeros in between)
  uint64_t align_ = 1;      // the shift of the rest is a multiple of this
  uint64_t frame_start_ = 0;
};

}  // namespace lha
