// eq pin VALUE [--no-shift]: the decoded EverythingQuests pin (turn-in
//   shift unless --no-shift).
// eq gate VALUE: the decoded level and mask gate.
// eq load DIR: the decoded snapshot of one EverythingQuests snapshot folder.
// candidates build --workspace W --repo R [--routed 1,2,...]: loads the
//   provider data (seeding the cache first), the baseline and the shipped
//   endpoints as the candidate pass does, runs the candidate engine with the
//   routed quest ids given and prints the buckets and counts in their stored
//   form.

#include <set>

#include "commands.hpp"
#include "helmdeck/discovery/candidate_engine.hpp"
#include "helmdeck/discovery/eq_decode.hpp"
#include "helmdeck/discovery/provider_data.hpp"
#include "helmdeck/frame/paths.hpp"
#include "helmdeck/gamedata/repo_layout.hpp"
#include "helmdeck/gamedata/repo_readers.hpp"
#include "helmdeck/online/parsers/lua_text_scan.hpp"
#include "helmdeck/gamedata/baseline_catalog.hpp"
#include "helmdeck/support/json/json_writer.hpp"
#include "probe_args.hpp"

namespace fs = std::filesystem;

namespace probe {

namespace {

std::uint64_t packed_value(const Command& cmd) {
    const auto value = helmdeck::luascan::to_uint64(cmd.get("VALUE"));
    if (!value) throw UsageError("VALUE must be a decimal whole number of at most 64 bits");
    return *value;
}

std::set<helmdeck::QuestId> routed_ids(const std::optional<std::string>& text) {
    std::set<helmdeck::QuestId> out;
    if (!text) return out;
    std::size_t start = 0;
    while (start <= text->size()) {
        std::size_t end = text->find(',', start);
        if (end == std::string::npos) end = text->size();
        const auto id = helmdeck::luascan::to_int64(std::string_view(*text).substr(start, end - start));
        if (!id) throw UsageError("--routed takes quest ids separated by commas");
        out.insert(*id);
        start = end + 1;
    }
    return out;
}

int candidates_build(const Command& cmd) {
    const helmdeck::Paths paths =
        helmdeck::Paths::from_environment().with_workspace(cmd.get("--workspace")).with_repo_root(cmd.get("--repo"));
    const helmdeck::ProviderData data = helmdeck::load_provider_data(helmdeck::ProviderDataFolders::of(paths));
    const helmdeck::RepoLayout repo{paths.repo_root};
    std::error_code ec;
    const fs::path baseline_file =
        fs::is_regular_file(paths.default_wl_db, ec) ? paths.default_wl_db : repo.quest_catalog();
    std::set<helmdeck::QuestId> baseline;
    for (const auto& [qid, _] : helmdeck::load_baseline(baseline_file)) baseline.insert(qid);
    const helmdeck::ShippedEndpoints shipped =
        helmdeck::shipped_endpoints(helmdeck::parse_runtime_endpoints(repo.endpoints()));
    const helmdeck::CandidateRun run =
        helmdeck::build_candidates(data, baseline, shipped, routed_ids(cmd.find("--routed")));
    print_line(helmdeck::pretty_json(helmdeck::to_json(run)));
    return 0;
}

}  // namespace

int cmd_eq(const Command& cmd) {
    const std::string& what = cmd.path()[1];
    if (what == "pin") {
        print_line(helmdeck::pretty_json(helmdeck::to_json(helmdeck::decode_pin(packed_value(cmd), !cmd.has("--no-shift")))));
        return 0;
    }
    if (what == "gate") {
        print_line(helmdeck::pretty_json(helmdeck::to_json(helmdeck::decode_gate(packed_value(cmd)))));
        return 0;
    }
    print_line(helmdeck::pretty_json(helmdeck::to_json(helmdeck::load_eq_snapshot(cmd.get("DIR")))));
    return 0;
}

int cmd_candidates(const Command& cmd) { return candidates_build(cmd); }

}  // namespace probe
