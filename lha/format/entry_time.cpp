// Calendar arithmetic without gmtime/localtime: days-from-civil in reverse
// (the usual era/day-of-era decomposition), valid for any 64-bit time.
#include "lha/format/entry_time.h"

#include <climits>

#include "lha/sys/fs.h"

namespace lha {

CivilTime civil_from_seconds(int64_t t) {
  int64_t days = t / 86400, rem = t % 86400;
  if (rem < 0) {
    rem += 86400;
    --days;
  }
  days += 719468;  // 0000-03-01 to 1970-01-01
  int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  int64_t doe = days - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  CivilTime c;
  c.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  c.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  c.year = yoe + era * 400 + (c.month <= 2 ? 1 : 0);
  c.hour = static_cast<int>(rem / 3600);
  c.minute = static_cast<int>(rem / 60 % 60);
  c.second = static_cast<int>(rem % 60);
  return c;
}

std::optional<int64_t> filetime_to_unix(uint64_t filetime) {
  constexpr uint64_t kEpoch = 116444736000000000;  // 1970-01-01 in 100 ns since 1601
  constexpr uint64_t kPerSecond = 10000000;
  constexpr uint64_t kYear10000 = 253402300800;    // 10000-01-01 in seconds since 1970
  if (filetime < kEpoch + kPerSecond) return std::nullopt;
  uint64_t seconds = (filetime - kEpoch) / kPerSecond;
  if (seconds >= kYear10000) return std::nullopt;
  return static_cast<int64_t>(seconds);
}

namespace {

// Zone offsets change only at quarter hours; remembering the last quarter
// saves a localtime call per entry of a large listing.
int64_t offset_at(int64_t t) {
  thread_local int64_t quarter = INT64_MIN, offset = 0;
  int64_t q = t >= 0 ? t / 900 : (t - 899) / 900;
  if (q != quarter) {
    offset = fs::local_utc_offset(t);
    quarter = q;
  }
  return offset;
}

}  // namespace

int64_t entry_utc_time(const Entry& e) {
  return e.mtime_is_local ? e.mtime - offset_at(e.mtime) : e.mtime;
}

int64_t entry_local_time(const Entry& e) {
  return e.mtime_is_local ? e.mtime : e.mtime + offset_at(e.mtime);
}

}  // namespace lha
