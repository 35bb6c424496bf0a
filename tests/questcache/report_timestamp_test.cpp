// The report's time stamp: local time in ISO 8601 with its UTC offset,
// microseconds left out when they are zero.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>

#include "helmdeck/support/stamps.hpp"

namespace {

// Sets TZ for one test and puts the old value back.
class TimeZone {
public:
    explicit TimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) old_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~TimeZone() {
        if (old_) ::setenv("TZ", old_->c_str(), 1);
        else ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::optional<std::string> old_;
};

}  // namespace

TEST(ReportTimestamp, LocalTimeWithOffset) {
    using namespace std::chrono;
    const auto base = helmdeck::stamps::Clock::from_time_t(1798128000);  // 2026-12-24 16:00:00 UTC
    struct Case {
        const char* zone;
        helmdeck::stamps::TimePoint t;
        const char* text;
    };
    const Case cases[] = {
        {"UTC0", base, "2026-12-24T16:00:00+00:00"},
        {"DEMO-1", base + microseconds(250000), "2026-12-24T17:00:00.250000+01:00"},
        {"DEMO3", base + microseconds(7), "2026-12-24T13:00:00.000007-03:00"},
        {"DEMO-5:30", base, "2026-12-24T21:30:00+05:30"},
        {"DEMO10", base - hours(10), "2026-12-23T20:00:00-10:00"},
    };
    for (const Case& c : cases) {
        TimeZone zone(c.zone);
        EXPECT_EQ(helmdeck::stamps::iso_local(c.t), c.text) << c.zone;
    }
}
