// The other LHA programs installed on this machine, run as they would be
// from a shell: lhasa, 7-Zip (7zz), bsdtar and jlha. Each can list and
// extract an archive; a missing one is reported, not failed.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace interop {

namespace sfs = std::filesystem;

struct Run {
  int status = -1;   // exit status, -1 when it did not run
  std::string text;  // stdout and stderr
};

// Runs a shell command line with a UTF-8 locale.
Run shell(const std::string& line);

struct Peer {
  std::string name;
  std::string program;  // looked up on PATH
  // Shell lines; {A} is the archive, {O} the output folder.
  std::string list, extract;
  bool available() const;
};

// lhasa, 7zz, bsdtar, jlha. `cp932` gives the options that make them decode
// Shift-JIS names where they have one (bsdtar, jlha).
std::vector<Peer> peers(bool cp932 = false);

std::string quote(const sfs::path& p);
Run list(const Peer& p, const sfs::path& archive);
Run extract(const Peer& p, const sfs::path& archive, const sfs::path& out);

}  // namespace interop
