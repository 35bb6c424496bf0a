#pragma once
// Time stamps in the forms the program's files and folders use.

#include <chrono>
#include <optional>
#include <string>

namespace helmdeck::stamps {

using Clock = std::chrono::system_clock;
using TimePoint = Clock::time_point;

// "2026-12-21T15:50:14.123456+00:00"; microseconds left out when they are zero.
std::string iso_utc(TimePoint t);
// "2026-12-21T15:50:14+00:00"
std::string iso_utc_seconds(TimePoint t);
// "2026-12-21T15:50:14.000000+00:00", microseconds always written.
std::string iso_utc_micro(TimePoint t);
// "2026-12-21T15:50:14Z"
std::string iso_utc_z(TimePoint t);
// "2026-12-21 15:50 UTC"
std::string utc_minute(TimePoint t);
// "20261221T155014Z", for folder names and backup manifests.
std::string compact_utc(TimePoint t);
// Local time with its UTC offset: "2026-12-21T16:50:14.5+01:00" style as the
// reference writes it ("2026-12-21T16:50:14.500000+01:00"), microseconds
// left out when zero.
std::string iso_local(TimePoint t);
// "16:50:14", local time of day.
std::string local_clock(TimePoint t);

// The instant of epoch seconds read from outside data, the fraction cut
// toward the past; none when it is not finite or lies beyond the dates the
// clock holds (about the years 1678 to 2262).
std::optional<TimePoint> from_epoch_seconds(double seconds);

inline TimePoint now() { return Clock::now(); }

// Parses "YYYY-MM-DDTHH:MM:SS[.ffffff](Z|+00:00|±HH:MM)"; false when malformed.
bool parse_iso(const std::string& text, TimePoint& out);

}  // namespace helmdeck::stamps
