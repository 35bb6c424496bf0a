/*
 * Runs the self-check stages in the order given and turns whatever a stage throws into a FAIL line
 * and an entry in the returned list. That list is the input of verdict_line, which reads an empty
 * one as a pass.
 */
#include "helmdeck/selfcheck/stage_runner.hpp"

#include <exception>
#include <optional>

namespace helmdeck {

namespace {

void write_line(std::ostream& out, const std::string& text) {
    out << SELFTEST_PREFIX << text << '\n';
    // Flushing here puts the line out before the next stage starts, so a stage that hangs or ends
    // the process leaves the earlier results readable.
    out.flush();
}

}  // namespace

std::vector<std::string> run_stages(const std::vector<SelftestStage>& stages, std::ostream& out) {
    std::vector<std::string> failed;
    for (const SelftestStage& stage : stages) {
        std::optional<std::string> failure;
        std::string result;
        try {
            result = stage.run();
        } catch (const std::exception& e) {
            failure = describe_exception(e);
        } catch (...) {
            failure = "UnknownError: a value that is no exception was thrown";
        }
        if (failure) failed.push_back(stage.name);
        write_line(out, stage.name + (failure ? ": FAIL " + *failure : ": OK " + result));
    }
    return failed;
}

std::string verdict_line(const std::vector<std::string>& failed) {
    if (failed.empty()) return "PASS";
    std::string line = "FAIL: ";
    for (std::size_t i = 0; i < failed.size(); ++i) line += (i ? ", " : "") + failed[i];
    return line;
}

}  // namespace helmdeck
