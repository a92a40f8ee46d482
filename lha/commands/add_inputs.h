// What "a" is asked to add: the command's names (files, wildcards, folders)
// turned into the list of files and folders on disk and the names they get
// in the archive.
//
// Naming rules (docs/write.md):
//   - a name relative to the base folder, or with no base to the current
//     folder, keeps its folders: "a arc C:\DATA\ SUB\NOTE.TXT" -> SUB/NOTE.TXT;
//   - a full path keeps only its own name (a file) or its own name and what
//     lies beneath it (a folder), as when files are dropped on an archiver;
//   - full_paths (-p) keeps the whole path without drive and root;
//   - "." parts go and ".." parts are dropped: no stored name climbs out.
#pragma once
#include <string>
#include <vector>

#include "lha/format/header.h"
#include "lha/sys/fs.h"

namespace lha {

struct AddInput {
  std::string source;       // the path on disk
  std::string stored;       // UTF-8, '/' between folders, no trailing '/'
  FileInfo info;            // of source, links followed unless a link entry
  std::string link_target;  // non-empty: store a symbolic link (natively)
};

struct AddRequest {
  std::string base;                // with its trailing separator, or empty
  std::vector<std::string> names;  // as given on the command line
  bool full_paths = false;
  std::string archive;             // never added to itself
};

struct CollectedInputs {
  std::vector<AddInput> inputs;  // in the order they are to be stored
  std::string notes;             // lines about what a folder walk left out
};

// Throws Error(kErrReadInput) for a name that names nothing readable,
// Error(kErrSelfAdd) when a name is the archive itself. A folder walk leaves
// out the archive, devices and pipes, and (on Windows) linked folders, and
// says so in notes.
CollectedInputs collect_inputs(const AddRequest& r);

// "f ARCHIVE" with no names: each stored file entry's own file, found by its
// stored path below the base folder (or the current one) and keeping that
// name. Entries with no such regular file there are left out; a stored path
// that would climb out of the folder is never looked up.
std::vector<AddInput> stored_file_inputs(const std::vector<Entry>& entries,
                                         const std::string& base, const std::string& archive);

// The stored name a command-line name gets (the rules above); exposed for
// the tests.
std::string stored_name_for(const std::string& base, const std::string& name, bool full_paths);

}  // namespace lha
