// One file of an extraction, as the planning thread hands it to whoever
// writes it (a worker thread, or the planning thread itself on one core):
// where it goes, and what came of it. write_file is the one place a file is
// written; see extract.cpp for the rules it keeps.
#pragma once
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "lha/commands/command.h"
#include "lha/commands/entry_decode.h"
#include "lha/common/result.h"
#include "lha/sys/fs.h"

namespace lha {

// Lines kept for later, each either a report or a problem (unlha writes
// problems to standard error).
struct Lines {
  std::string text;
  TextSpans problems;
  void add(const std::string& line, bool problem) {
    if (problem) problems.emplace_back(text.size(), text.size() + line.size());
    text += line;
  }
  void emit_to(CommandIo& io) const {
    size_t at = 0;
    for (const auto& [from, to] : problems) {
      io.text.append(text, at, from - at);
      io.problem(std::string_view(text).substr(from, to - from));
      at = to;
    }
    io.text.append(text, at);
  }
};

// One file to write, decided by the planning thread; the result filled in
// by whoever writes it.
struct FileJob {
  const Entry* entry = nullptr;
  std::shared_ptr<fs::Folder> dir;
  uint32_t folder = 0, node = 0;  // in the name tree: dir's and the name's
  std::string base;   // the name before numbering
  std::string name;   // in dir
  std::string parent; // dir below the base folder ('/' between parts), or ""
  unsigned n = 1;     // name is numbered_name(base, n) from 2 on
  std::string shown;  // the file as messages name it
  std::string note;   // after "extracted: <shown>"
  bool check = true;  // the folder may hold the name already: look first
  bool say = true;    // the line for success is wanted
  bool written = false;
  // Complete, but the name was taken when it was put in place: the
  // planning thread names it.
  std::unique_ptr<fs::NewFile> unplaced;
  int code = kOk;
  Lines lines;
  std::atomic<bool> done{false};
};

// Jobs waiting for a worker, in runs of one folder each. A worker takes from
// the first run whose folder no other worker is writing in: files named in
// one folder wait for each other on that folder's lock in the kernel, files
// in different folders do not.
class JobQueue {
 public:
  bool empty() const { return runs_.empty(); }
  void push(FileJob* job) {
    if (runs_.empty() || runs_.back().dir != job->dir.get()) runs_.push_back({job->dir.get(), {}});
    runs_.back().jobs.push_back(job);
  }
  FileJob* take(const std::vector<const fs::Folder*>& busy) {
    size_t pick = 0;
    for (size_t i = 0; i < runs_.size() && i < 16; ++i)
      if (std::find(busy.begin(), busy.end(), runs_[i].dir) == busy.end()) {
        pick = i;
        break;
      }
    Run& run = runs_[pick];
    FileJob* job = run.jobs.front();
    run.jobs.pop_front();
    if (run.jobs.empty()) runs_.erase(runs_.begin() + static_cast<ptrdiff_t>(pick));
    return job;
  }

 private:
  struct Run {
    const fs::Folder* dir;
    std::deque<FileJob*> jobs;
  };
  std::deque<Run> runs_;
};

// A problem's line: what went wrong, then the entry as stored.
std::string error_line(const Error& err, const Entry& e);

// write_file with its failures turned into the job's code and line.
void run_job(FileJob& job, File& archive, std::vector<uint8_t>& buf, Tracker& tracker,
             bool overwrite);

}  // namespace lha
