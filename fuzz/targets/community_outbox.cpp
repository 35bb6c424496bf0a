// Community observations on any bytes. The first byte picks the reader: the
// outbox journal (loaded, then one export through it), a candidate record
// turned into a payload, or a payload given to the safety check. Refusals
// are the builders' own errors; anything else is a finding.
#include "fuzz_support.hpp"
#include "helmdeck/community/observation_outbox.hpp"
#include "helmdeck/community/observation_payload.hpp"

namespace {

helmdeck::OrderedJson fixed_payload() {
    helmdeck::CandidateRecord c;
    c.qid = 145;
    c.pickup.status = "CONSENSUS";
    c.pickup.pin = helmdeck::Pin{"q", "q", std::string("NPC:1"), 1413, 0.5, 0.5, "", std::nullopt};
    return helmdeck::build_observation(c, std::nullopt, std::nullopt, "2026-12-15T07:00:00+00:00");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view text = fuzz::text_of(data + 1, size - 1);
    try {
        switch (data[0] % 3) {
            case 0: {
                const fuzz::ScratchFolder scratch;
                const auto journal = scratch.write("state/community_outbox.json", text);
                helmdeck::ObservationOutbox outbox(journal, journal.parent_path().parent_path() / "outbox");
                for (const auto& entry : outbox.entries()) (void)entry.to_json();
                (void)outbox.submit(fixed_payload(), true);
                break;
            }
            case 1: {
                const helmdeck::Json doc = helmdeck::Json::parse(text, nullptr, false);
                if (doc.is_discarded()) break;
                (void)helmdeck::observation_fingerprint(helmdeck::build_observation(helmdeck::candidate_from_json(doc)));
                break;
            }
            default: {
                const helmdeck::OrderedJson doc = helmdeck::OrderedJson::parse(text, nullptr, false);
                if (doc.is_discarded()) break;
                helmdeck::check_payload_safe(doc);
                break;
            }
        }
    } catch (const helmdeck::HelmdeckError&) {
    }
    return 0;
}
