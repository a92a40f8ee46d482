// An entry's timestamp as a calendar time: DOS stamps are wall-clock times
// with no zone, Unix and Windows stamps are UTC.
#pragma once
#include <cstdint>
#include <optional>

#include "lha/format/header.h"

namespace lha {

struct CivilTime {
  int64_t year;
  int month, day, hour, minute, second;
};

// Seconds since 1970 -> proleptic Gregorian calendar, no time zone applied.
CivilTime civil_from_seconds(int64_t t);

// A Windows stamp (100 ns units since 1601, as stored: unsigned) as whole
// seconds since 1970, when it falls in 1970-01-01 00:00:01 .. 9999-12-31
// 23:59:59 UTC; nullopt otherwise. Later stamps (up to 2^64 - 1 can be
// stored) are no time any calendar here shows, and second 0 would read as
// "no date".
std::optional<int64_t> filetime_to_unix(uint64_t filetime);

// The entry's time as seconds since 1970 UTC (what a file's mtime is set to).
int64_t entry_utc_time(const Entry& e);

// A stamp of 0 is no date: DOS writers that keep none (PMarc, some
// CP/M and MSX tools) store zero words, which mean no day at all. Such an
// entry lists with blank date and time and extracts with the time it is
// written at; with no date to compare, an existing file is replaced (as one
// of the same age is), so extracting it twice works as for any entry.
inline bool entry_has_time(const Entry& e) { return e.mtime != 0 || e.mtime_is_local; }
// The entry's time as local wall-clock seconds (what a listing shows).
int64_t entry_local_time(const Entry& e);

}  // namespace lha
