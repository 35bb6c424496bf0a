// observe build --candidate FILE [--build N] [--shas FILE] [--utc T]: the
//   community observation payload of one candidate record (pretty JSON); a
//   refusal exits 1 ("CommunityError: ERR_EMPTY").
// observe submit --workspace W --candidate FILE [--optin] [--now T]
//   [--build N] [--shas FILE]: the export receipt; a refusal exits 1 with its
//   code, a file that cannot be written with the file system's error.
// review rows --workspace W [--repo R]: the Review New Quests rows as the
//   page loads them from the staged files and the correction store, each
//   row's cells and codes with its bucket tag.

#include <memory>

#include "commands.hpp"
#include "helmdeck/community/observation_outbox.hpp"
#include "helmdeck/community/observation_payload.hpp"
#include "helmdeck/corrections/correction_store.hpp"
#include "helmdeck/frame/paths.hpp"
#include "helmdeck/frame/translation.hpp"
#include "helmdeck/questreview/review_files.hpp"
#include "helmdeck/questreview/review_rows.hpp"
#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/json/json_writer.hpp"
#include "probe_args.hpp"

namespace probe {

namespace {

// A candidate or source-revision file holds a few kilobytes.
constexpr std::uint64_t MAX_INPUT_BYTES = 4u << 20;

helmdeck::Json json_file(const std::string& file) {
    return helmdeck::Json::parse(helmdeck::read_file(file, MAX_INPUT_BYTES));
}

std::optional<helmdeck::SourceShas> shas_of(const Command& cmd) {
    const auto file = cmd.find("--shas");
    if (!file) return std::nullopt;
    const helmdeck::Json doc = json_file(*file);
    if (!doc.is_object()) throw helmdeck::ValueError("--shas: not a JSON object");
    helmdeck::SourceShas shas;
    for (const auto& [provider, revision] : doc.items()) {
        if (!revision.is_string()) throw helmdeck::ValueError("--shas: revision of " + provider + " is not text");
        shas[provider] = revision.get<std::string>();
    }
    return shas;
}

helmdeck::stamps::TimePoint time_of(const std::string& text) {
    helmdeck::stamps::TimePoint t;
    if (!helmdeck::stamps::parse_iso(text, t)) throw UsageError("not an ISO 8601 time: " + text);
    return t;
}

helmdeck::OrderedJson payload_of(const Command& cmd, const std::optional<std::string>& observed) {
    const helmdeck::CandidateRecord candidate = helmdeck::candidate_from_json(json_file(cmd.get("--candidate")));
    return helmdeck::build_observation(candidate, cmd.find<long long>("--build"), shas_of(cmd), observed);
}

int observe_build(const Command& cmd) {
    print_line(helmdeck::pretty_json(payload_of(cmd, cmd.find("--utc"))));
    return 0;
}

int observe_submit(const Command& cmd) {
    const helmdeck::Paths paths = helmdeck::Paths::from_environment().with_workspace(cmd.get("--workspace"));
    helmdeck::OutboxOptions options;
    std::optional<std::string> observed;
    if (const auto now = cmd.find("--now")) {
        const helmdeck::stamps::TimePoint t = time_of(*now);
        options.clock = [t] { return t; };
        observed = helmdeck::stamps::iso_utc_micro(t);
    }
    helmdeck::ObservationOutbox outbox(paths, options);
    const helmdeck::OrderedJson payload = payload_of(cmd, observed);
    print_line(helmdeck::pretty_json(outbox.submit(payload, cmd.has("--optin")).to_json()));
    return 0;
}

}  // namespace

int cmd_observe(const Command& cmd) {
    const std::string& verb = cmd.path().at(1);
    if (verb == "build") return observe_build(cmd);
    if (verb == "submit") return observe_submit(cmd);
    throw UsageError("unknown command observe " + verb);
}

int cmd_review(const Command& cmd) {
    const helmdeck::Paths paths = helmdeck::Paths::from_environment().with_workspace(cmd.get("--workspace"));
    helmdeck::ReviewFiles files(paths.staging_dir);
    const auto candidates = files.candidates();
    const auto advisories = files.advisories();
    const auto proposals = files.proposals();
    auto store = std::make_shared<helmdeck::CorrectionStore>(helmdeck::CorrectionStore::default_path(paths.state_dir));
    helmdeck::ReviewSources sources{candidates.get(),
                                    [store](std::int64_t qid) { return store->status_for(qid); },
                                    advisories.get(), proposals.get()};
    const helmdeck::Translator tr("en");
    helmdeck::OrderedJson rows = helmdeck::OrderedJson::array();
    for (const helmdeck::ReviewRow& row : helmdeck::review_rows(sources, tr)) {
        helmdeck::OrderedJson j = row.to_json();
        j["tag"] = row.tag;
        rows.push_back(std::move(j));
    }
    print_line(helmdeck::pretty_json(rows));
    return 0;
}

}  // namespace probe
