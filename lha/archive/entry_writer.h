// The file entries of one command, written in order, with the small files
// read and compressed ahead of their turn on worker threads: an archive of
// many small files is mostly per-file work (open, read, encode a block),
// which one thread would do one file at a time.
//
// A file of at most kWholeMax bytes (encoder.h) is read whole and packed in
// memory by a WholeEncoder, so its header is written once, with its sizes
// and CRC known; a larger one is streamed at its turn by write_file_entry,
// the workers idle meanwhile (its own chunks run on threads, within the
// encoder's memory budget). What is read ahead is bounded in bytes and in
// files. The archive's bytes are the same whatever the number of threads,
// and the same as write_file_entry writes for each file alone.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "lha/archive/archive_write.h"

namespace lha {

struct FileToWrite {
  std::string source;  // the path to read, and the name its errors give
  uint64_t size = 0;   // as last seen: decides whether it is read ahead
};

class EntryWriter {
 public:
  // files: each file entry the command writes, in the order write() is
  // called for them. Workers start here when there are files to share.
  EntryWriter(const EntryWriteOptions& o, std::vector<FileToWrite> files);
  // Stops the workers; a command that fails or is cancelled midway ends so.
  ~EntryWriter();
  EntryWriter(const EntryWriter&) = delete;
  EntryWriter& operator=(const EntryWriter&) = delete;

  // write_file_entry for the next of files: e brings the name, times,
  // attributes and OS id. Throws what write_file_entry throws for it.
  Entry write(File& out, Entry e, ProgressMeter& pm);

  struct Shared;

 private:
  std::unique_ptr<Shared> s_;
  std::vector<std::thread> workers_;
};

}  // namespace lha
