#pragma once
// The error of a fail-closed gate: a result that looks implausible is
// refused whole. The message begins with the gate's code.

#include "helmdeck/support/errors.hpp"

namespace helmdeck {

HELMDECK_ERROR_TYPE(GateError, HelmdeckError);

}  // namespace helmdeck
