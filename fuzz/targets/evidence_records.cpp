// The evidence collector's records on any text, through what the location
// sync and the bug collection do with them: the record reader, the unreadable
// check, the proposals and their staged form, and the bug findings. Refusals
// are data or the reader's own errors, never a crash; a proposal survives its
// staged form.
#include <cstdlib>

#include "fuzz_support.hpp"
#include "helmdeck/evidence/bug_collection.hpp"
#include "helmdeck/evidence/evidence_records.hpp"
#include "helmdeck/evidence/location_sync.hpp"
#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/text/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The readers take the file's text with undecodable bytes replaced.
    const std::string text = helmdeck::utf8::repaired(fuzz::text_of(data, size));
    const helmdeck::ParsedSavedVariables parsed = helmdeck::parse_sv_text(text);
    if (helmdeck::parse_beta_text(text).size() != parsed.records.size()) std::abort();
    if (parsed.records.empty()) {
        try {
            helmdeck::refuse_unreadable_evidence(text);
        } catch (const helmdeck::EvidenceFileError&) {
        }
    }
    const helmdeck::LocationProposals proposals = helmdeck::build_proposals(parsed.records);
    for (const auto& [qid, proposal] : proposals) {
        const auto staged = helmdeck::proposal_json(proposal);
        const auto back = helmdeck::proposal_json(helmdeck::proposal_from_json(helmdeck::Json::parse(staged.dump())));
        if (back.dump() != staged.dump()) std::abort();
    }
    (void)helmdeck::inbox_rows(proposals, nullptr);
    try {
        (void)helmdeck::collect_findings(parsed.records, {}, {});
    } catch (const helmdeck::ValueError&) {
        // a text mapID that holds no whole number stops an import
    }
    return 0;
}
