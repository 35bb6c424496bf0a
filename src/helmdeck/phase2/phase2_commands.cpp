/*
 * Carries the pipeline's four steps from one to the next through files in the staging and state
 * folders; the steps share no memory, so each can run in its own process. cmd_prepare writes the
 * candidate lists, both Lua deltas and the summary that cmd_validate looks for. cmd_validate and
 * cmd_rebuild both read accepted.json, and cmd_rebuild leaves the report without which cmd_export
 * refuses to start. Each command takes the time once at its start, returns its result as JSON and
 * reports failure by throwing, which run_phase2_command turns into an exit code.
 */
#include "helmdeck/phase2/phase2_commands.hpp"

#include <optional>
#include <set>

#include "helmdeck/gamedata/repo_layout.hpp"
#include "helmdeck/online/provider_fetch.hpp"
#include "helmdeck/phase2/phase2_bundle.hpp"
#include "helmdeck/phase2/phase2_bundle_stream.hpp"
#include "helmdeck/phase2/phase2_candidates.hpp"
#include "helmdeck/phase2/phase2_deltas.hpp"
#include "helmdeck/phase2/phase2_export.hpp"
#include "helmdeck/phase2/phase2_sources.hpp"
#include "helmdeck/support/codec/hashing.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/mapped_file.hpp"

namespace fs = std::filesystem;

namespace helmdeck {

namespace {

// Used when the sources hold no marker SHA. It has exactly the eight characters the provenance
// tags take, so the quest tag then reads phase2_deadbeef.
constexpr const char* kNoMarkerSha = "deadbeef";

void write_json_file(const fs::path& file, const OrderedJson& value, bool ensure_ascii = false) {
    write_file_atomic(file, pretty_json(value, 2, ensure_ascii));
}

// The read stands outside the try, so its errors pass through unchanged. A parse error becomes a
// ValueError that names the file without its folder.
OrderedJson read_json_file(const fs::path& file) {
    const std::string text = read_file(file);
    try {
        return OrderedJson::parse(text);
    } catch (const OrderedJson::exception& e) {
        throw ValueError(file.filename().string() + " is not JSON: " + e.what());
    }
}

// The error_code overload keeps exists from throwing, so a path that cannot be examined counts as
// absent.
bool present(const fs::path& file) {
    std::error_code ec;
    return fs::exists(file, ec);
}

OrderedJson candidate_list(const std::vector<Phase2Candidate>& candidates) {
    OrderedJson out = OrderedJson::array();
    for (const auto& c : candidates) out.push_back(c.to_json());
    return out;
}

}  // namespace

Phase2Workspace Phase2Workspace::of(const Paths& paths) {
    Phase2Workspace ws;
    ws.root = paths.workspace;
    const RepoLayout repo{paths.repo_root};
    const fs::path own = ws.root / "DB" / "zozezod" / "quest.lua";
    // The choice is made once, here. When neither catalogue exists the repository's path is kept,
    // and cmd_prepare then reports it as not found.
    ws.baseline = present(own) ? own : repo.quest_catalog();
    ws.frozen_bundle = repo.frozen_bundle();
    return ws;
}

// The baseline is checked and loaded before any folder is created here, so a missing one stops the
// command before it stages anything. The same time stamp goes into both deltas and the summary.
OrderedJson cmd_prepare(const Phase2Workspace& ws) {
    const stamps::TimePoint now = ws.time();
    if (!present(ws.baseline)) throw FileNotFoundError("quest.lua baseline not found: " + ws.baseline.string());
    const Baseline baseline = load_baseline(ws.baseline);

    const Phase2Sources sources = load_provider_records(ws.online_cache());
    fs::create_directories(ws.staging());
    fs::create_directories(ws.state());
    write_json_file(ws.state() / PHASE2_SHAS_FILE, sources.shas, true);

    // Several providers may have a record of the same quest; the set keeps each id once and in
    // ascending order.
    std::set<QuestId> ids;
    for (const auto& [key, records] : sources.records)
        for (const auto& [qid, record] : records) ids.insert(qid);
    std::map<QuestId, GateFacts> facts;
    // Because the ids ascend, each new key belongs at the end of the map and the hint is right
    // every time.
    for (const QuestId qid : ids) facts.emplace_hint(facts.end(), qid, gates_for(qid, sources));
    const std::vector<Phase2Candidate> candidates = verify_candidates(facts, baseline);

    // Splitting in order keeps each list ascending by quest id, which the delta builders require.
    // A decision that is neither ACCEPT nor REVIEW lands in blocked, so an unknown one does not
    // reach the Lua files.
    std::vector<Phase2Candidate> accepted, review, blocked;
    for (const auto& c : candidates)
        (c.decision == "ACCEPT" ? accepted : c.decision == "REVIEW" ? review : blocked).push_back(c);
    write_json_file(ws.staging() / "accepted.json", candidate_list(accepted));
    write_json_file(ws.staging() / "review.json", candidate_list(review));
    write_json_file(ws.staging() / "blocked.json", candidate_list(blocked));

    const std::string source_sha = sources.shas.contains(PHASE2_MARKERS)
                                       ? sources.shas.at(PHASE2_MARKERS).get<std::string>()
                                       : std::string(kNoMarkerSha);
    write_file_atomic(ws.staging() / "quest_delta.lua", build_quest_delta_lua(accepted, source_sha, now));
    write_file_atomic(ws.staging() / "endpoints_delta.lua", build_endpoints_delta_lua(accepted, source_sha, now));

    OrderedJson summary = OrderedJson::object();
    summary["generatedAt"] = stamps::iso_utc_micro(now);
    summary["providersWithQuestRecords"] = 3;
    summary["providersUnsupportedRecords"] = OrderedJson::array({PHASE2_BUILDS});
    summary["sourceShas"] = sources.shas;
    summary["uniqueSourceNewCandidates"] = candidates.size();
    summary["accepted"] = accepted.size();
    summary["review"] = review.size();
    summary["blocked"] = blocked.size();
    summary["routeImpact"] = select_route_impact(accepted);
    summary["stagingDir"] = ws.staging().string();
    // Written after the other staged files, because cmd_validate takes its presence as the sign
    // that prepare has run.
    write_json_file(ws.staging() / PHASE2_SUMMARY_FILE, summary);
    return summary;
}

// Works from accepted.json as it is on disk, so a change made to the file after prepare is checked
// too. A BLOCK verdict is written and returned just like OK.
OrderedJson cmd_validate(const Phase2Workspace& ws) {
    const stamps::TimePoint now = ws.time();
    if (!present(ws.staging() / PHASE2_SUMMARY_FILE)) throw Phase2Error("run prepare first");
    const OrderedJson accepted = read_json_file(ws.staging() / "accepted.json");
    AcceptedCheck check = check_accepted(accepted);
    OrderedJson result = OrderedJson::object();
    result["generatedAt"] = stamps::iso_utc_micro(now);
    result["checkedQuests"] = accepted.size();
    result["issues"] = std::move(check.issues);
    result["verdict"] = check.verdict;
    write_json_file(ws.staging() / PHASE2_VALIDATION_FILE, result);
    return result;
}

namespace {

// The streamed path uses this format for the layer it inserts, the whole path for the entire
// bundle, so the layer is spaced alike in both.
JsonFormat one_line_format() {
    JsonFormat one_line;
    one_line.spaced = true;
    return one_line;
}

// The patched bundle written as the frozen one is read, token by token; its
// quality gate. nullopt when anything is out of the ordinary (no bundle or
// accepted list, text the stream leaves to the whole document): the whole
// document's path then gives the result or the refusal.
std::optional<OrderedJson> rebuild_streamed(const Phase2Workspace& ws, const fs::path& patched) {
    std::error_code ec;
    // On failure file_size returns the largest value of its type, not zero, so ec has to be tested
    // after it.
    if (!fs::is_regular_file(ws.frozen_bundle, ec) || fs::file_size(ws.frozen_bundle, ec) == 0 || ec)
        return std::nullopt;
    const fs::path accepted_file = ws.staging() / "accepted.json";
    if (!present(accepted_file)) return std::nullopt;
    OrderedJson layer;
    // The error can be dropped here because rebuild_whole reads the same file again and throws its
    // own.
    try {
        layer = phase2_patch_layer(read_json_file(accepted_file));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // The stream yields section counts rather than a document, so the gate is also given the
    // number of apps the layer brings.
    const std::size_t added = layer["apps"].size();
    const std::string layer_json = write_json(layer, one_line_format());
    const MappedFile bundle(ws.frozen_bundle);
    StagedFileWriter writer(patched);
    const auto counts =
        stream_patched_bundle(bundle.text(), layer_json, [&](std::string_view piece) { writer.write(piece); });
    if (!counts) return std::nullopt;  // the writer removes its temporary file
    // The commit waits until the stream has returned its counts, so a half-written bundle does not
    // take the patched name.
    writer.commit();
    return compare_section_counts(counts->before, counts->after, added);
}

// Loads the whole bundle, appends the layer and writes it.
OrderedJson rebuild_whole(const Phase2Workspace& ws, const fs::path& patched) {
    OrderedJson bundle = load_frozen_bundle(ws.frozen_bundle);
    const fs::path accepted_file = ws.staging() / "accepted.json";
    if (!present(accepted_file)) throw Phase2Error("run prepare first");
    const OrderedJson accepted = read_json_file(accepted_file);

    // The counts must come first: apply_phase2_patch changes the bundle in place, and the original
    // sizes cannot be read from it afterwards.
    const SectionCounts before = count_sections(bundle);
    apply_phase2_patch(bundle, accepted);
    write_file_atomic(patched, write_json(bundle, one_line_format()));
    return compare_route_quality(before, bundle);
}

}  // namespace

OrderedJson cmd_rebuild(const Phase2Workspace& ws) {
    const stamps::TimePoint now = ws.time();
    const fs::path patched = ws.staging() / PHASE2_PATCHED_BUNDLE_FILE;
    std::optional<OrderedJson> streamed = rebuild_streamed(ws, patched);
    // The whole path runs only after a nullopt. An exception that leaves rebuild_streamed ends the
    // command instead.
    OrderedJson quality = streamed ? std::move(*streamed) : rebuild_whole(ws, patched);

    OrderedJson report = OrderedJson::object();
    report["generatedAt"] = stamps::iso_utc_micro(now);
    // The verdict is copied before quality is moved into the report; in the other order it would
    // be read from a moved-from value.
    report["verdict"] = quality["verdict"];
    report["quality"] = std::move(quality);
    report["snapshot"] = patched.string();
    // Key order of the report: generatedAt, quality, snapshot, verdict.
    OrderedJson ordered = OrderedJson::object();
    for (const char* key : {"generatedAt", "quality", "snapshot", "verdict"}) ordered[key] = report[key];
    write_json_file(ws.staging() / PHASE2_REBUILD_REPORT_FILE, ordered);
    return ordered;
}

OrderedJson cmd_export(const Phase2Workspace& ws) {
    const stamps::TimePoint now = ws.time();
    // Only the report's presence is tested. Its verdict is not read, so a BLOCK does not stop the
    // export.
    if (!present(ws.staging() / PHASE2_REBUILD_REPORT_FILE)) throw Phase2Error("run prepare/validate/rebuild first");
    const fs::path shas_file = ws.state() / PHASE2_SHAS_FILE;
    // Without a file of SHAs the manifest gets an empty object as its sourceShas.
    const OrderedJson shas = present(shas_file) ? read_json_file(shas_file) : OrderedJson::object();
    const fs::path zip = ws.staging() / PHASE2_ZIP_FILE;
    // The archive is written into the very folder it packs, which works because staged_files
    // leaves it out of the list.
    const std::string sha = export_staged_zip(ws.staging(), zip, shas, now);
    OrderedJson result = OrderedJson::object();
    result["generatedAt"] = stamps::iso_utc_micro(now);
    result["zip"] = zip.string();
    result["sha256"] = sha;
    return result;
}

int run_phase2_command(const std::string& command, const Phase2Workspace& ws, std::ostream& out, std::ostream& err) {
    using Command = OrderedJson (*)(const Phase2Workspace&);
    const std::pair<const char*, Command> commands[] = {
        {"prepare", cmd_prepare}, {"validate", cmd_validate}, {"rebuild", cmd_rebuild}, {"export", cmd_export}};
    for (const auto& [name, run] : commands) {
        // The match is exact, case included: "Prepare" falls through to the usage text and exit
        // code 2.
        if (command != name) continue;
        try {
            // The command finishes before its result is printed, so one that throws puts nothing
            // on out.
            out << pretty_json(run(ws), 2) << "\n";
            out.flush();
            return 0;
        } catch (const std::exception& e) {
            err << describe_exception(e) << "\n";
            return 1;
        }
    }
    err << PHASE2_USAGE << "\n"
        << "phase2_pipeline: error: invalid choice: '" << command
        << "' (choose from 'prepare', 'validate', 'rebuild', 'export')\n";
    return 2;
}

}  // namespace helmdeck
