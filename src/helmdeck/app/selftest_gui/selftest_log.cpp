/*
 * Collects the log lines and failure tags of a run and renders them as one text. A guard turns
 * whatever its body throws into a FAIL line and a tag. The verdict is read from the tags alone, so
 * a step that writes a FAIL line without calling fail() leaves the result unchanged.
 */
#include "helmdeck/app/selftest_gui/selftest_log.hpp"

#include <algorithm>

#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/file_io.hpp"

namespace helmdeck {

std::string SelftestTrace::text() const {
    if (steps_.empty()) return {};
    std::string out = "Trace (steps reached):";
    for (const std::string& step : steps_) out += "\n  " + step;
    return out;
}

void SelftestLog::fail(const std::string& tag) {
    if (std::find(tags_.begin(), tags_.end(), tag) == tags_.end()) tags_.push_back(tag);
}

bool SelftestLog::guard(const std::string& prefix, const std::string& tag, const std::function<void()>& body,
                        const SelftestTrace* trace) {
    try {
        body();
        return true;
    } catch (...) {
        line(prefix + ": FAIL " + describe_exception(std::current_exception()));
        if (trace) {
            const std::string entry = trace->text();
            // A trace without steps gives an empty text, which would put a blank line into the
            // log.
            if (!entry.empty()) line(entry);
        }
        fail(tag);
        return false;
    }
}

std::string SelftestLog::result_line() const {
    if (tags_.empty()) return "RESULT PASS";
    std::string joined;
    // The tags "map" and "route" give "RESULT FAIL map,route".
    for (const std::string& tag : tags_) joined += (joined.empty() ? "" : ",") + tag;
    return "RESULT FAIL " + joined;
}

std::string SelftestLog::text() const {
    std::string out;
    for (const std::string& l : lines_) out += l + "\n";
    return out + result_line() + "\n";
}

void SelftestLog::write(const std::filesystem::path& file) const {
    std::filesystem::create_directories(file.parent_path());
    write_file_atomic(file, text());
}

}  // namespace helmdeck
