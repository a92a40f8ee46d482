// Turning a stored path into one that is safe to create under the base
// folder. Archives come from anywhere: a name may be absolute, climb out with
// "..", carry terminal escapes or bidirectional controls, be deep enough to
// make every lookup slow, or (on Windows) name a device.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lha/format/header.h"

namespace lha {

#ifdef _WIN32
inline constexpr bool kWindowsPathRules = true;
#else
inline constexpr bool kWindowsPathRules = false;
#endif

// The relative path ('/' between components) to create, or nullopt when the
// entry must be refused; *why then says what was wrong. Leading '/', '\' and
// a drive letter go, "." parts are dropped, a ".." part refuses the entry;
// control characters and bidirectional controls become '_'. With
// windows_rules also: the characters <>:"|?* become '_', trailing dots and
// spaces become '_', and a device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9,
// with any extension) gets a leading '_'. Both '/' and '\' separate
// components. The result may be empty (the entry names no file at all).
std::optional<std::string> safe_relative_path(std::string_view stored, bool windows_rules,
                                              std::string* why);

// The longest path extraction writes below the base folder, in UTF-8 bytes
// with '/' between folders. It bounds the depth as well (2,048 folders at
// most), and keeps every file reachable by its whole path where paths end at
// 4,096 bytes.
inline constexpr size_t kMaxWrittenPath = 4096;

// The name entry e gets on disk: a path below the base folder, '/' between
// components. It is safe_relative_path of the stored path; off Windows a
// path that a DOS-family archiver stored all in capitals (level-0 headers,
// MS-DOS, OS/2, Atari: their file systems had no case) is written in lower
// case, as Unix archivers always have, while Windows keeps every name as
// stored; with flatten ("e") only the last component is kept. nullopt (*why
// set) when the entry is refused, also past kMaxWrittenPath; "" when it
// names no file. Extraction writes here and the library reports this path
// to its callers: one rule. (Within one extraction an entry whose name an
// earlier entry took gets numbered_name of it instead.)
std::optional<std::string> disk_path(const Entry& e, bool flatten, std::string* why,
                                     bool windows_rules = kWindowsPathRules);

// The name an entry gets when an earlier entry of the same extraction took
// its own: " (n)" before the extension of the last part ("a/read.me" ->
// "a/read (2).me", ".profile" -> ".profile (2)"). n >= 2.
std::string numbered_name(std::string_view rel, unsigned n);

// What a name is compared by to tell whether two entries land on the same
// file: itself, or with Windows rules folded as the file system folds it
// (fold_name_case: on Windows the system's upper-case table, É.txt and
// é.txt are one name; off Windows ASCII only).
std::string name_key(std::string_view name, bool windows_rules);

// CON, nul.txt, Com1.tar.gz ... (case-insensitive).
bool is_windows_device_name(std::string_view component);

// A symbolic link's target is acceptable when it holds no control character
// (a NUL would end the target the system sees early), is relative, climbs
// only with a leading run of ".." parts, and stays inside the base folder
// when taken from the link's own folder (link_rel: the link's safe relative
// path). *why, when given, says what was wrong.
bool symlink_target_safe(std::string_view link_rel, std::string_view target,
                         std::string* why = nullptr);

}  // namespace lha
