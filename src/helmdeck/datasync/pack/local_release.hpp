#pragma once
// The player's approved quest corrections as a local release: a pack that
// stays on this computer. Local versions begin with "0.", so every
// published release sorts after them.

#include <optional>
#include <string>

#include "helmdeck/corrections/correction_store.hpp"
#include "helmdeck/support/json/json_writer.hpp"
#include "helmdeck/support/stamps.hpp"

namespace helmdeck {

inline constexpr std::string_view LOCAL_RECORD_SOURCE = "LOCAL_USER_CORRECTION";

// "0." followed by the Unix time in whole seconds and ".0".
std::string local_db_version(stamps::TimePoint now = stamps::now());

// The release record of an approved correction: a blank record of the
// quest with its two sides and objective nodes (values as they stand),
// its source address, the approval (else update) time as evidence time,
// confidence "USER_APPROVED", conflict "NONE" and its revision (at least 1).
// ValueError for a record without an integer quest id.
Json record_from_correction(const QuestCorrection& correction);

// The APPROVED records of the store in ascending quest id as a release of
// the given version (else local_db_version), generated now.
Json release_from_corrections(const CorrectionStore& store, const std::optional<std::string>& version = std::nullopt,
                              stamps::TimePoint now = stamps::now());

}  // namespace helmdeck
