#pragma once
// Error kinds of the quest cache scan. The command line tells them apart:
// bad content of a cache file is a WdbFormatError (a ValueError); a cache
// folder without its three files is a WdbNotFoundError; the fail-closed
// gates raise a GateError (support/gate_error.hpp) whose message begins with
// the gate's code.

#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/gate_error.hpp"

namespace helmdeck {

HELMDECK_ERROR_TYPE(WdbFormatError, ValueError);
HELMDECK_ERROR_TYPE(WdbNotFoundError, HelmdeckError);
// One quest record that does not decode; held as a parse failure.
HELMDECK_ERROR_TYPE(QuestPayloadError, ValueError);

}  // namespace helmdeck
