#pragma once
// The rules of the quest verification editor's fields, without widgets:
// percent text and map fractions, the entity id field, the status texts of a
// correction, the label of a WoW location candidate, where a side's first
// values come from (the player's draft, the candidate, the shipped data),
// what "Use for this field" puts into a side, and the advisory's lines.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "helmdeck/discovery/candidate_record.hpp"
#include "helmdeck/discovery/review/review_feed.hpp"
#include "helmdeck/evidence/location_sync.hpp"
#include "helmdeck/frame/translation.hpp"
#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

// Percent text to a fraction: trimmed, "," read as "."; empty text is none
// (unknown); text that is no number -1.0 (so validation refuses it rather
// than taking it as unknown); else the number / 100, not clamped.
std::optional<double> _parse_xy(std::string_view text);

// A fraction to percent text with one decimal (0.45678 -> "45.7"); anything
// that is not a number gives the empty text.
std::string _fmt_xy(const Json& value);
std::string _fmt_xy(std::optional<double> value);

// The ID field: none when empty, the whole number it holds, else -1.
std::optional<std::int64_t> parse_entity_id(std::string_view text);

// The catalogue key of a correction status's text ("rev.st.draft", ...,
// "rev.st.none" for none and anything unknown).
std::string_view status_text_key(std::string_view status);
std::string_view status_text_key(const std::optional<std::string>& status);

// The label of a WoW location candidate: "NPC 3412" (trusted), "OBJECT 7"
// (trusted object), the unverified text and the first three observed
// targets, "NPC 3412" untrusted, else "NPC ?".
std::string _entity_label(const LocationCandidate& candidate, const Translator& tr);

// A side's values as the form takes them, with where they came from.
struct SeededSide {
    Json endpoint;       // the CorrectionEndpoint shape
    std::string origin;  // the origin line
};

// "TYPE:id" for a form: the type kept when NPC, OBJECT or ITEM, else empty;
// the id a whole number or none.
struct FormEntity {
    std::string type;
    std::optional<std::int64_t> id;
};
FormEntity form_entity(std::string_view entity);

// The first values of a side without a stored record: the candidate slot's
// pin (shipped endpoint or provider pin), else the canonical endpoint, else
// an empty side.
SeededSide seed_side(const EndpointSlot* slot, const std::optional<CanonicalEndpoint>& canonical,
                     const Translator& tr);

// What "Use for this field" puts into a side: the trusted NPC or object (an
// untrusted target never becomes the entity), the candidate's position, and
// the origin text (with the untrusted note for an untrusted candidate).
SeededSide use_candidate(const LocationCandidate& candidate, const Translator& tr);

// The values of one WoW candidate line ("qe.wow.cand").
TrArgs wow_candidate_args(const LocationCandidate& candidate, const Translator& tr);

// The proposals of an advisory as one text: the first four joined with
// " · ", each "action field → value (confidence)"; a map value as spaced
// JSON cut to 80 characters.
std::string advisory_proposals_text(const std::vector<ReviewProposal>& proposals);

// The palette role of an advisory verdict: "bad", "warn" or "ok".
std::string_view verdict_colour_role(std::string_view verdict);

}  // namespace helmdeck
