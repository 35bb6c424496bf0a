#pragma once
// The checks of hk-probe's argument values (see helmdeck::cli::Check): a
// refused value is a usage error whose line names the problem; a whole
// number is rewritten to its decimal digits, the form CLI11 converts.

#include <functional>
#include <string>
#include <vector>

#include "helmdeck/support/command_line.hpp"

namespace probe {

// A map or quest id: a whole number, "not a map or quest id: X".
helmdeck::cli::Check map_or_quest_id();
// Map or quest ids joined by commas (empty items are skipped).
helmdeck::cli::Check map_or_quest_ids();
// A file data id: a whole number, "not a file data id: X".
helmdeck::cli::Check file_data_id();
// A client build: a whole number, "not a client build: X".
helmdeck::cli::Check client_build();
// Whole numbers joined by commas: "NAME expects whole numbers, got "X"".
helmdeck::cli::Check whole_numbers();
// NAME=VALUE: "NAME expects NAME=VALUE, got "X"".
helmdeck::cli::Check name_value();
// The refusal's line of a bad value.
using Refusal = std::function<std::string(const std::string& value)>;
// One of the allowed words.
helmdeck::cli::Check one_of(std::vector<std::string> allowed, Refusal refusal);
// A value of the form KEY=VALUE with a key.
helmdeck::cli::Check keyed(Refusal refusal);
// An https address: "NAME takes an https address".
helmdeck::cli::Check https_address();
// Seconds from 0 to 600: "NAME takes seconds from 0 to 600".
helmdeck::cli::Check seconds_up_to_600();

// The numbers of a comma-joined list a check has passed, in order.
std::vector<long long> numbers_of(const std::string& list);

}  // namespace probe
