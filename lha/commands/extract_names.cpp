// The names an extraction gives out and the folders it walks; see
// extract_names.h.
#include "lha/commands/extract_names.h"

#include "lha/common/result.h"
#include "lha/format/safepath.h"
#include "lha/format/text.h"

namespace lha {

namespace {

// Folder handles held along the stack: enough for any sensible tree; a
// deeper one keeps its deepest levels open and reopens the others on the
// way back up.
constexpr size_t kMaxOpen = 128, kKeepDeepest = 64;

}  // namespace

uint32_t NameTree::find(uint32_t parent, std::string_view key) const {
  probe_.parent = parent;
  probe_.name.assign(key);
  auto it = index_.find(probe_);
  return it == index_.end() ? kNone : it->second;
}

uint32_t NameTree::add(uint32_t parent, std::string_view key, Kind kind, bool pending) {
  const uint32_t node = static_cast<uint32_t>(nodes_.size());
  nodes_.push_back({kind, false, pending});
  index_.emplace(Key{parent, std::string(key)}, node);
  return node;
}

void NameTree::release(uint32_t parent, std::string_view key) {
  probe_.parent = parent;
  probe_.name.assign(key);
  auto it = index_.find(probe_);
  if (it == index_.end()) return;
  nodes_[it->second].pending = false;
  index_.erase(it);
}

FolderWalk::FolderWalk(std::shared_ptr<fs::Folder> base, std::string shown, NameTree& names,
                       bool windows_rules, std::function<void(uint32_t)> settle)
    : base_(std::move(base)),
      shown_(std::move(shown)),
      names_(names),
      windows_rules_(windows_rules),
      settle_(std::move(settle)) {}

std::string FolderWalk::shown(std::string_view rel) const {
  std::string s = shown_;
  s += rel;
  if (fs::separator() != '/')
    for (size_t i = shown_.size(); i < s.size(); ++i)
      if (s[i] == '/') s[i] = fs::separator();
  return printable(s);
}

std::shared_ptr<fs::Folder> FolderWalk::dir_at(size_t level, std::string_view rel) {
  if (stack_[level].dir) return stack_[level].dir;
  size_t from = level;
  while (from > 0 && !stack_[from - 1].dir) --from;
  std::shared_ptr<fs::Folder> dir = from == 0 ? base_ : stack_[from - 1].dir;
  for (size_t k = from; k <= level; ++k) {
    fs::FsError err;
    dir = dir->open_sub(stack_[k].key, false, nullptr, &err);
    if (!dir) {
      // Gone since it was walked: name it (rel's first k + 1 parts).
      size_t end = 0;
      for (size_t n = 0; n <= k && end != std::string_view::npos; ++n)
        end = rel.find('/', n ? end + 1 : 0);
      throw Error(kErrWrite, "cannot open the folder " + shown(rel.substr(0, end)) + " (" +
                                 err.reason + ")");
    }
    stack_[k].dir = dir;
    ++open_;
  }
  return dir;
}

void FolderWalk::bound_handles() {
  if (open_ <= kMaxOpen) return;
  for (size_t k = 0; k + kKeepDeepest < stack_.size() && open_ > kMaxOpen - kMaxOpen / 4; ++k) {
    if (!stack_[k].dir) continue;
    stack_[k].dir.reset();
    --open_;
  }
}

FolderWalk::Place FolderWalk::open(std::string_view rel, bool create) {
  size_t level = 0, i = 0;
  std::string key;
  // The part shared with the last walk needs nothing done, and when it is
  // spelt as last time, not even a fold.
  while (i < rel.size() && level < stack_.size()) {
    size_t j = rel.find('/', i);
    if (j == std::string_view::npos) j = rel.size();
    const std::string_view part = rel.substr(i, j - i);
    Level& at = stack_[level];
    if (at.raw != part) {
      if (at.key != name_key(part, windows_rules_)) break;
      at.raw.assign(part);
    }
    ++level;
    i = j + 1;
  }
  while (stack_.size() > level) {
    if (stack_.back().dir) --open_;
    stack_.pop_back();
  }
  while (i < rel.size()) {
    size_t j = rel.find('/', i);
    if (j == std::string_view::npos) j = rel.size();
    const std::string_view part = rel.substr(i, j - i), prefix = rel.substr(0, j);
    key = name_key(part, windows_rules_);
    const uint32_t parent_node = level ? stack_[level - 1].node : NameTree::kRoot;
    uint32_t node = names_.find(parent_node, key);
    if (node != NameTree::kNone && names_.kind(node) == NameTree::kFile && names_.pending(node)) {
      settle_(node);  // the file may yet write nothing and leave the name free
      node = names_.find(parent_node, key);
    }
    if (node != NameTree::kNone && names_.kind(node) == NameTree::kFile)
      throw Error(kErrWrite, "cannot write (an earlier entry is the file " + shown(prefix) + ")");
    std::shared_ptr<fs::Folder> parent = level ? dir_at(level - 1, rel) : base_;
    bool made = false;
    fs::FsError err;
    // A folder walked before in this run exists: open it, make nothing.
    std::shared_ptr<fs::Folder> dir =
        parent->open_sub(std::string(part), create && node == NameTree::kNone, &made, &err);
    if (!dir) {
      if (err.kind == fs::FsError::kLink)
        throw Error(kErrUnsafePath, "refused (a symbolic link is in the path: " + shown(prefix) + ")");
      if (err.kind == fs::FsError::kNotFolder)
        throw Error(kErrWrite, "cannot write (a file is in the way: " + shown(prefix) + ")");
      throw Error(kErrWrite, std::string(create ? "cannot create the folder " : "cannot open the folder ") +
                                 shown(prefix) + " (" + err.reason + ")");
    }
    if (node == NameTree::kNone) node = names_.add(parent_node, key, NameTree::kFolder);
    if (made) names_.set_made(node);
    stack_.push_back({std::string(part), key, node, std::move(dir)});
    ++open_;
    ++level;
    bound_handles();
    i = j + 1;
  }
  if (stack_.empty()) return {base_, NameTree::kRoot};
  return {dir_at(stack_.size() - 1, rel), stack_.back().node};
}

}  // namespace lha
