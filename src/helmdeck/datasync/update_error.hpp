#pragma once
// The one error kind of the shared database update: an expected, user-facing
// refusal (network, feed, validation, consent, game state) whose message is
// its error code, such as "ERR_FETCH:HTTP_404" or "release:ERR_MISSING".

#include "helmdeck/support/errors.hpp"

namespace helmdeck {

HELMDECK_ERROR_TYPE(UpdateError, HelmdeckError);

}  // namespace helmdeck
