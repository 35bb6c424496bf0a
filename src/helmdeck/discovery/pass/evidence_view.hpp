#pragma once
// What the Evidence page shows of a candidate pass, without widgets: one
// table row per candidate (accepted, review, blocked, each in its order),
// the detail lines of one candidate and the summary line's values. Values
// that are none or lists are written in the shared text form ("None",
// "['A', 'B']"); a pin's missing coordinate shows "?".

#include <string>
#include <vector>

#include "helmdeck/discovery/candidate_record.hpp"
#include "helmdeck/frame/translation.hpp"
#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

// The candidates of a pass in the page's order.
std::vector<const CandidateRecord*> evidence_candidates(const CandidateRun& run);

// {qid, name, decision, pickup, turnin, band, profiles, reasons}: "—" for a
// missing name or band, "?" for a slot without status, the reasons joined
// by ", ".
OrderedJson evidence_row(const CandidateRecord& candidate);

// The detail view's lines: the quest, decision and reasons, levels and
// faction, masks, prerequisites, exclusions, providers and mask source,
// then one line per slot (with its pin: entity, map and coordinates with
// three decimals).
std::vector<std::string> evidence_detail_lines(const CandidateRecord& candidate);

// The slot's line: "pickup: CONSENSUS NPC:1 @1415 (0.500,0.250)".
std::string evidence_slot_line(const std::string& side, const EndpointSlot& slot);

// The arguments of "ev.stats" from a pass summary ("—" for a summary
// without a staging folder).
TrArgs evidence_stats_args(const OrderedJson& summary);

}  // namespace helmdeck
