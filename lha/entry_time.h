// An entry's timestamp as a calendar time: DOS stamps are wall-clock times
// with no zone, Unix and Windows stamps are UTC.
#pragma once
#include <cstdint>

#include "lha/header.h"

namespace lha {

struct CivilTime {
  int64_t year;
  int month, day, hour, minute, second;
};

// Seconds since 1970 -> proleptic Gregorian calendar, no time zone applied.
CivilTime civil_from_seconds(int64_t t);

// The entry's time as seconds since 1970 UTC (what a file's mtime is set to).
int64_t entry_utc_time(const Entry& e);
// The entry's time as local wall-clock seconds (what a listing shows).
int64_t entry_local_time(const Entry& e);

}  // namespace lha
