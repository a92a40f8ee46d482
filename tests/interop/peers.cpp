// Running the peers; see peers.h.
#include "peers.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>

namespace interop {

std::string quote(const sfs::path& p) {
  std::string s = "'";
  for (char c : p.string()) {
    if (c == '\'')
      s += "'\\''";
    else
      s += c;
  }
  return s + "'";
}

Run shell(const std::string& line) {
  Run r;
  std::string cmd = "LC_ALL=C.UTF-8 LANG=C.UTF-8 " + line + " 2>&1";
  FILE* pipe = ::popen(cmd.c_str(), "r");
  if (!pipe) return r;
  std::array<char, 4096> buf;
  while (size_t n = std::fread(buf.data(), 1, buf.size(), pipe)) r.text.append(buf.data(), n);
  int status = ::pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

bool Peer::available() const {
  return shell("command -v " + program + " >/dev/null").status == 0;
}

std::vector<Peer> peers(bool cp932) {
  // lhasa and jlha extract into the current folder; jlha's "y" decodes
  // names as Shift-JIS (without it it takes every byte for Latin-1).
  return {
      {"lhasa", "lhasa", "lhasa -l {A}", "cd {O} && lhasa -xq {A}"},
      {"7zz", "7zz", "7zz l {A}", "7zz x -y -o{O} {A}"},
      {"bsdtar", "bsdtar", std::string("bsdtar ") + (cp932 ? "--options hdrcharset=CP932 " : "") + "-tvf {A}",
       std::string("bsdtar ") + (cp932 ? "--options hdrcharset=CP932 " : "") + "-xf {A} -C {O}"},
      {"jlha", "jlha", cp932 ? "jlha ly {A}" : "jlha l {A}",
       cp932 ? "cd {O} && jlha xqy {A}" : "cd {O} && jlha xq {A}"},
  };
}

namespace {
std::string fill(std::string line, const sfs::path& a, const sfs::path& o) {
  auto abs = [](const sfs::path& p) { return p.empty() ? std::string() : quote(sfs::absolute(p)); };
  for (auto [key, value] : {std::pair{"{A}", abs(a)}, {"{O}", abs(o)}})
    for (size_t at = line.find(key); at != std::string::npos; at = line.find(key))
      line.replace(at, 3, value);
  return line;
}
}  // namespace

Run list(const Peer& p, const sfs::path& archive) { return shell(fill(p.list, archive, {})); }

Run extract(const Peer& p, const sfs::path& archive, const sfs::path& out) {
  sfs::create_directories(out);
  return shell(fill(p.extract, archive, out));
}

}  // namespace interop
