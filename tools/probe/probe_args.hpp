#pragma once
// What the hk-probe commands share: the parsed command they read their
// values from, usage errors and output.

#include <string>

#include "helmdeck/support/command_line.hpp"
#include "helmdeck/support/errors.hpp"

namespace probe {

// The command line's command with its values (parsed and checked by CLI11).
using Command = helmdeck::cli::ParsedCommand;

// Wrong arguments a command finds itself (a pair that must not go
// together, standard input that is not a record): exits 2.
HELMDECK_ERROR_TYPE(UsageError, helmdeck::HelmdeckError);

// Writes the text and one trailing line feed to standard output.
void print_line(const std::string& text);

// The exit code of a command whose printed result says whether it is ok:
// a result that says "ok": false is a refusal, exit 1 (it is still printed).
inline int result_exit_code(bool ok) { return ok ? 0 : 1; }

}  // namespace probe
