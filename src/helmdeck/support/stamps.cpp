/*
 * Turns clock instants into UTC and local text stamps, and reads ISO text or epoch seconds back
 * into instants. The ISO writers split an instant into calendar fields and microseconds and share
 * the helpers that print them, so their forms differ only in fraction and suffix. Both readers
 * report bad input through their return value. No state is kept between calls.
 */
#include "helmdeck/support/stamps.hpp"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "helmdeck/support/text/checked_number.hpp"

namespace helmdeck::stamps {
namespace {

struct Parts {
    std::tm tm{};
    long micro = 0;
};

Parts utc_parts(TimePoint t) {
    using namespace std::chrono;
    // Rounding down, not toward zero, keeps the remainder non-negative before 1970: -0.25 s splits
    // into second -1 and 750000 microseconds.
    const auto secs = floor<seconds>(t);
    Parts p;
    p.micro = static_cast<long>(duration_cast<microseconds>(t - secs).count());
    const std::time_t tt = Clock::to_time_t(secs);
    gmtime_r(&tt, &p.tm);
    return p;
}

std::string date_time(const std::tm& tm, char sep) {
    char buf[80];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d%c%02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, sep,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

std::string micro_text(long micro) {
    char buf[48];
    std::snprintf(buf, sizeof buf, ".%06ld", micro);
    return buf;
}

}  // namespace

std::string iso_utc(TimePoint t) {
    const Parts p = utc_parts(t);
    return date_time(p.tm, 'T') + (p.micro ? micro_text(p.micro) : "") + "+00:00";
}

std::string iso_utc_seconds(TimePoint t) { return date_time(utc_parts(t).tm, 'T') + "+00:00"; }

std::string iso_utc_micro(TimePoint t) {
    const Parts p = utc_parts(t);
    return date_time(p.tm, 'T') + micro_text(p.micro) + "+00:00";
}

std::string iso_utc_z(TimePoint t) { return date_time(utc_parts(t).tm, 'T') + "Z"; }

std::string utc_minute(TimePoint t) {
    // Binding to a member of the temporary Parts keeps the whole Parts alive until the function
    // returns.
    const std::tm& tm = utc_parts(t).tm;
    char buf[80];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d UTC", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min);
    return buf;
}

std::string compact_utc(TimePoint t) {
    const std::tm& tm = utc_parts(t).tm;
    char buf[80];
    std::snprintf(buf, sizeof buf, "%04d%02d%02dT%02d%02d%02dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

std::string iso_local(TimePoint t) {
    using namespace std::chrono;
    const auto secs = floor<seconds>(t);
    const long micro = static_cast<long>(duration_cast<microseconds>(t - secs).count());
    const std::time_t tt = Clock::to_time_t(secs);
    std::tm tm{};
    localtime_r(&tt, &tm);
    const long offset = tm.tm_gmtoff;
    // The sign is printed apart so that the divisions work on a positive number: -12600 gives
    // 12600, then 3 hours and 1800 / 60 = 30 minutes, written -03:30.
    const long abs_off = offset < 0 ? -offset : offset;
    char off[48];
    std::snprintf(off, sizeof off, "%c%02ld:%02ld", offset < 0 ? '-' : '+', abs_off / 3600, (abs_off % 3600) / 60);
    return date_time(tm, 'T') + (micro ? micro_text(micro) : "") + off;
}

std::string local_clock(TimePoint t) {
    const std::time_t tt = Clock::to_time_t(t);
    std::tm tm{};
    localtime_r(&tt, &tm);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

// `out` is written only on success, so the caller's value survives a refusal. Text without a zone
// is read as UTC.
bool parse_iso(const std::string& text, TimePoint& out) {
    int y, mo, d, h, mi, s;
    int consumed = 0;
    // %n stores how many characters were read but is not counted in the result, so 6 means every
    // field matched. The optional fraction or zone starts at that count.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &s, &consumed) != 6) return false;
    std::size_t pos = static_cast<std::size_t>(consumed);
    long micro = 0;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        int digits = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            // Digits after the sixth are passed over, not rounded. Fewer are scaled up below: ".5"
            // gives 5, then 500000.
            if (digits < 6) micro = micro * 10 + (text[pos] - '0');
            ++digits;
            ++pos;
        }
        if (digits == 0) return false;
        for (int i = digits; i < 6; ++i) micro *= 10;
    }
    long offset = 0;
    const std::string rest = text.substr(pos);
    if (rest == "Z" || rest.empty()) {
        offset = 0;
    } else if (rest.size() == 6 && (rest[0] == '+' || rest[0] == '-') && rest[3] == ':') {
        int oh = 0, om = 0;
        if (std::sscanf(rest.c_str() + 1, "%2d:%2d", &oh, &om) != 2) return false;
        offset = (oh * 3600 + om * 60) * (rest[0] == '-' ? -1 : 1);
    } else {
        return false;
    }
    // Second 60, a leap second, passes here and timegm carries it into the next minute.
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60) return false;
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    const std::time_t tt = timegm(&tm);
    // The offset is how far local time runs ahead of UTC, so it is subtracted: 16:50 at +01:00 is
    // 15:50 UTC.
    out = Clock::from_time_t(tt - offset) + std::chrono::microseconds(micro);
    return true;
}

std::optional<TimePoint> from_epoch_seconds(double seconds) {
    // The floor is already whole, so `refused` turns away only non-finite and out-of-range input
    // here; -1.5 becomes -2.
    const auto whole = int64_from_real(std::floor(seconds), RealFraction::refused);
    if (!whole) return std::nullopt;
    using std::chrono::duration_cast;
    // Staying one second inside each limit keeps the conversion to the clock's finer unit from
    // overflowing.
    constexpr auto most = duration_cast<std::chrono::seconds>(TimePoint::duration::max()).count() - 1;
    constexpr auto least = duration_cast<std::chrono::seconds>(TimePoint::duration::min()).count() + 1;
    if (*whole > most || *whole < least) return std::nullopt;
    return TimePoint(duration_cast<TimePoint::duration>(std::chrono::seconds(*whole)));
}

}  // namespace helmdeck::stamps
