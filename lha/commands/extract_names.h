// Where the entries of one extraction go: every name it has given out, and
// the folders it holds open on the way down to them.
//
// The names form a tree (a node per folder or file, found by its parent and
// its name as the file system compares it), so that two entries that land on
// one name (on Windows "trail." and "trail " both write "trail_") are seen
// from the archive's names alone, before either is written: the outcome does
// not depend on which file a worker thread finishes first.
//
// The folders are a stack of open handles along the last path walked. An
// archive lists the files of a folder together, so most entries reuse the
// whole stack and cost no lookup at all; a new folder costs one mkdir and
// one open below its parent, however deep it is.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lha/sys/fs.h"

namespace lha {

class NameTree {
 public:
  enum Kind : uint8_t { kFolder, kFile };
  static constexpr uint32_t kRoot = 0, kNone = UINT32_MAX;

  NameTree() { nodes_.push_back({kFolder, false, false}); }
  uint32_t find(uint32_t parent, std::string_view key) const;
  // pending: a file claimed by an entry not yet written.
  uint32_t add(uint32_t parent, std::string_view key, Kind kind, bool pending = false);
  Kind kind(uint32_t node) const { return nodes_[node].kind; }
  // A folder this extraction made (it held nothing else when it was made).
  bool made(uint32_t node) const { return nodes_[node].made; }
  void set_made(uint32_t node) { nodes_[node].made = true; }
  // A file's name stays taken once a file has it (kept), and is free again
  // when its entry wrote nothing (released): a broken copy takes no name.
  bool pending(uint32_t node) const { return nodes_[node].pending; }
  void keep(uint32_t node) { nodes_[node].pending = false; }
  void release(uint32_t parent, std::string_view key);

 private:
  struct Node {
    Kind kind;
    bool made;
    bool pending;
  };
  struct Key {
    uint32_t parent;
    std::string name;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const {
      return std::hash<std::string_view>()(k.name) * 31 + k.parent;
    }
  };
  std::vector<Node> nodes_;
  std::unordered_map<Key, uint32_t, KeyHash> index_;
  mutable Key probe_;  // find() without a string of its own each time
};

class FolderWalk {
 public:
  // shown: the base folder as messages name it, ending in a separator or "".
  // settle: called with a pending file that stands where a folder is wanted;
  // returns once the file is kept or released.
  FolderWalk(std::shared_ptr<fs::Folder> base, std::string shown, NameTree& names,
             bool windows_rules, std::function<void(uint32_t)> settle);

  struct Place {
    std::shared_ptr<fs::Folder> dir;
    uint32_t node;  // in the name tree
  };
  // The folder rel ('/' between parts) below the base, made where missing
  // (with create). Throws Error naming the folder that failed and why: a
  // link in the way (kErrUnsafePath), a file in the way, a file of this
  // archive with the folder's name, or the system's reason (kErrWrite).
  Place open(std::string_view rel, bool create = true);

  // rel as messages name it: the base, then rel with the system's separator.
  std::string shown(std::string_view rel) const;

 private:
  struct Level {
    std::string raw;  // the part as last walked: the same spelling needs no fold
    std::string key;
    uint32_t node;
    std::shared_ptr<fs::Folder> dir;  // null once closed to bound the handles held
  };
  std::shared_ptr<fs::Folder> dir_at(size_t level, std::string_view rel);
  void bound_handles();

  std::shared_ptr<fs::Folder> base_;
  std::string shown_;
  NameTree& names_;
  bool windows_rules_;
  std::function<void(uint32_t)> settle_;
  std::vector<Level> stack_;
  size_t open_ = 0;  // levels of stack_ with a handle
};

}  // namespace lha
