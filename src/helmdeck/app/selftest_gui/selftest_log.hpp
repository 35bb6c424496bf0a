#pragma once
// The findings of one page-building self-check: its log lines in the order
// of the steps, the failure tags, and the guard each page and scenario runs
// in. A failure inside a guard becomes the step's FAIL line (with the steps
// it had reached as a trace when the step keeps one) and its tag; the run
// goes on with the next step.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace helmdeck {

// The steps a scenario has reached, written under its FAIL line.
class SelftestTrace {
public:
    void reached(std::string step) { steps_.push_back(std::move(step)); }
    // "Trace (steps reached):" and one indented line per step; empty without steps.
    std::string text() const;

private:
    std::vector<std::string> steps_;
};

class SelftestLog {
public:
    void line(std::string text) { lines_.push_back(std::move(text)); }
    // Records a failure tag once, in the order of first failure.
    void fail(const std::string& tag);
    bool failed() const { return !tags_.empty(); }
    const std::vector<std::string>& lines() const { return lines_; }
    const std::vector<std::string>& tags() const { return tags_; }

    // Runs `body`; anything it throws becomes `prefix` + ": FAIL " +
    // "TypeName: message" (and the trace's entry, when given) and the tag.
    // True when the body completed.
    bool guard(const std::string& prefix, const std::string& tag, const std::function<void()>& body,
               const SelftestTrace* trace = nullptr);

    // "RESULT PASS" or "RESULT FAIL " + the tags joined by commas.
    std::string result_line() const;
    // Every line and the RESULT line, joined by line breaks.
    std::string text() const;
    // Writes text() as UTF-8 into `file` (its folder created), whole.
    void write(const std::filesystem::path& file) const;

private:
    std::vector<std::string> lines_;
    std::vector<std::string> tags_;
};

// "yes" or "no", as the log writes truth values.
inline const char* yes_no(bool value) { return value ? "yes" : "no"; }

}  // namespace helmdeck
