// The real unlha as a child process, for the tests that kill, stop or race
// it: started with extra environment, its standard error kept in a file;
// and how big the new archive it writes has grown, named or not (an
// unnamed one shows only among its open files, as "/dir/#123 (deleted)").
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace child_test {

namespace sfs = std::filesystem;

struct Child {
  pid_t pid = -1;
  sfs::path err;  // its standard error
};

// unlha args..., with env ("NAME=value") added; stdout to /dev/null.
inline Child start(const std::vector<std::string>& args, const sfs::path& err,
                   const std::vector<std::string>& env = {}) {
  Child c{-1, err};
  std::vector<std::string> argv_s = {SORVANE_UNLHA};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  c.pid = ::fork();
  if (c.pid == 0) {
    for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
    int out = ::open("/dev/null", O_WRONLY);
    int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, 1);
    ::dup2(fd, 2);
    std::vector<char*> argv;
    for (std::string& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return c;
}

// Its wait status; after `limit` it is killed and -1 returned.
inline int finish(Child& c, std::chrono::seconds limit = std::chrono::seconds(120)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (::waitpid(c.pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(c.pid, SIGKILL);
      ::waitpid(c.pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return status;
}

// The largest file pid has open in dir that dir does not name (an unnamed
// one), or that dir names and `known` does not; *unnamed says which it was.
inline uint64_t new_file_size(pid_t pid, const sfs::path& dir, const std::set<std::string>& known,
                              bool* unnamed = nullptr) {
  uint64_t best = 0;
  std::error_code ec;
  const std::string prefix = dir.string() + "/";
  for (const auto& e : sfs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    const std::string target = sfs::read_symlink(e.path(), ec).string();
    if (ec || target.rfind(prefix, 0) != 0) continue;
    const bool gone = target.size() > 10 && target.compare(target.size() - 10, 10, " (deleted)") == 0;
    if (!gone && known.count(target.substr(prefix.size()))) continue;
    struct stat st;
    if (::stat(e.path().c_str(), &st) != 0) continue;
    if (static_cast<uint64_t>(st.st_size) > best) {
      best = static_cast<uint64_t>(st.st_size);
      if (unnamed) *unnamed = gone;
    }
  }
  return best;
}

inline std::set<std::string> names_in(const sfs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : sfs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

}  // namespace child_test
