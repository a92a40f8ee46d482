// A writer thread's half of the tests that hand an archive over a pipe or a
// FIFO (POSIX only).
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace lha_test {

// Writes `bytes` to fd, or, when fd < 0, to the FIFO `fifo`, opened without
// blocking again and again until its reader opens it or `ended` is set. The
// reader may stop early (a refusal): a failed write ends it. Closes what it
// wrote to.
inline void feed_stream(int fd, const std::filesystem::path& fifo, const std::string& bytes,
                        const std::atomic<bool>& ended) {
  if (fd < 0) {
    while ((fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 && errno == ENXIO &&
           !ended)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (fd >= 0) fcntl(fd, F_SETFL, 0);
  }
  for (size_t at = 0; fd >= 0 && at < bytes.size();) {
    ssize_t k = write(fd, bytes.data() + at, bytes.size() - at);
    if (k <= 0) break;
    at += static_cast<size_t>(k);
  }
  if (fd >= 0) close(fd);
}

}  // namespace lha_test
