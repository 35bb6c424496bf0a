#pragma once
// Command-line plumbing shared by the hk-probe commands: option lookup,
// usage errors and output.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "helmdeck/support/errors.hpp"

namespace probe {

// Wrong or missing arguments: exits 2.
HELMDECK_ERROR_TYPE(UsageError, helmdeck::HelmdeckError);

class ProbeArgs {
public:
    // Splits "--name value" options (and "--flag" switches named in `flags`)
    // from positional words.
    ProbeArgs(const std::vector<std::string>& words, const std::vector<std::string>& flags = {});

    const std::vector<std::string>& positional() const { return positional_; }
    std::optional<std::string> option(const std::string& name) const;
    std::string required(const std::string& name) const;  // throws UsageError
    bool flag(const std::string& name) const;

private:
    std::vector<std::string> positional_;
    std::map<std::string, std::string> options_;
    std::vector<std::string> flags_set_;
};

// Writes the text and one trailing line feed to standard output.
void print_line(const std::string& text);

// The exit code of a command whose printed result says whether it is ok:
// a result that says "ok": false is a refusal, exit 1 (it is still printed).
inline int result_exit_code(bool ok) { return ok ? 0 : 1; }

}  // namespace probe
