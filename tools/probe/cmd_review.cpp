// tooltip fetch QID [--base URL --ca FILE] [--timeout S]: one request to the
//   tooltip service (or the given origin, trusting the certificates of
//   FILE): {"ok":true,"payload":...,"fields":...} or {"ok":false,
//   "reason":...}; exit 0 either way.
// discovery state --workspace W [--now ISO]: the discovery journal's
//   offline state (at the given time).
// discovery stats --workspace W: the merged review counts of the stored
//   pass summary, the correction store and the update journal.

#include <chrono>

#include "commands.hpp"
#include "helmdeck/corrections/correction_store.hpp"
#include "helmdeck/support/json/ordered_json_reader.hpp"
#include "helmdeck/datasync/install/datasync_state.hpp"
#include "helmdeck/discovery/journal/discovery_state.hpp"
#include "helmdeck/discovery/journal/discovery_stats.hpp"
#include "helmdeck/discovery/review/tooltip_fetch.hpp"
#include "helmdeck/discovery/review/tooltip_text.hpp"
#include "helmdeck/frame/paths.hpp"
#include "helmdeck/platform/https_client.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/json/json_reader.hpp"
#include "helmdeck/support/json/json_writer.hpp"
#include "probe_args.hpp"

namespace fs = std::filesystem;

namespace probe {

namespace {

// The environment's folders come first, then --workspace replaces the workspace among them; both
// discovery commands build their paths here, so they read the same state and staging folders.
helmdeck::Paths workspace_paths(const Command& cmd) {
    return helmdeck::Paths::from_environment().with_workspace(cmd.get("--workspace"));
}

// A JSON object of a file, or none.
std::optional<helmdeck::OrderedJson> object_file(const fs::path& file) {
    const auto text = helmdeck::try_read_file(file);
    // The text has to pass the bounded reader before it is parsed a second time, now into the
    // ordered type that is returned, so the file's key order is kept. A file that can't be read, a
    // refused text and a top-level array or number all end as none.
    if (!text || !helmdeck::read_json_bounded(*text)) return std::nullopt;
    auto doc = helmdeck::parse_ordered_json_or_discarded(*text);
    if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
    return doc;
}

int tooltip_fetch(const Command& cmd) {
    const auto qid = cmd.get<long long>("QID");
    helmdeck::TooltipFetchOptions options;
    if (const auto base = cmd.find("--base")) options.base = *base;
    // options.client is a bare pointer, so the client is declared at function level, where it
    // outlives the fetch below. The optional lets the option pick the constructor.
    std::optional<helmdeck::HttpsClient> client;
    if (const auto ca = cmd.find("--ca")) client.emplace(helmdeck::TestTrustAnchor{*ca});
    else client.emplace();
    options.client = &*client;
    if (const auto seconds = cmd.find<long long>("--timeout")) {
        // Options that accept 0 share the form's checker with --timeout, so zero is turned away
        // here.
        if (*seconds <= 0) throw UsageError("--timeout takes seconds from 1 to 600");
        options.timeout = std::chrono::seconds(*seconds);
    }
    const helmdeck::TooltipFetch got = helmdeck::fetch_tooltip(qid, options);
    helmdeck::OrderedJson out = helmdeck::OrderedJson::object();
    if (got.payload) {
        out["ok"] = true;
        // The round trip through text turns the payload into the ordered type that out is built
        // from.
        out["payload"] = helmdeck::OrderedJson::parse(got.payload->dump());
        out["fields"] = helmdeck::tooltip_fields(*got.payload).to_json();
    } else {
        out["ok"] = false;
        out["reason"] = got.reason.value_or("net_err");
    }
    print_line(helmdeck::pretty_json(out));
    return 0;
}

int discovery_state(const Command& cmd) {
    const helmdeck::Paths paths = workspace_paths(cmd);
    helmdeck::stamps::TimePoint now = helmdeck::stamps::now();
    // Without --now the test ends at once and the clock's time stays; with it, parse_iso writes
    // the given time into now or the command stops.
    if (const auto text = cmd.find("--now"); text && !helmdeck::stamps::parse_iso(*text, now))
        throw UsageError("--now takes an ISO 8601 time such as 2026-05-01T10:00:00+00:00");
    const helmdeck::DiscoveryState state(helmdeck::discovery_state_path(paths.state_dir));
    print_line(helmdeck::pretty_json(helmdeck::offline_state(state.data, now)));
    return 0;
}

int discovery_stats(const Command& cmd) {
    const helmdeck::Paths paths = workspace_paths(cmd);
    const auto summary = object_file(paths.staging_dir / "prepare_summary.json");
    const helmdeck::CorrectionStore store(helmdeck::CorrectionStore::default_path(paths.state_dir));
    std::optional<helmdeck::OrderedJson> installed;
    const fs::path journal = helmdeck::DataSyncState::default_path(paths.state_dir);
    std::error_code ec;
    // With the error code, a path that can't be examined counts as absent instead of throwing, and
    // installed stays none.
    if (fs::exists(journal, ec)) {
        const helmdeck::DataSyncState sync(journal);
        const auto it = sync.data().find("installed");
        // The entry is copied out because sync, which owns it, ends with this block. An entry that
        // is not an object is left out like a missing one.
        if (it != sync.data().end() && it->is_object()) installed = *it;
    }
    print_line(helmdeck::pretty_json(helmdeck::discovery_stats(summary, store.records(), installed).to_json()));
    return 0;
}

}  // namespace

int cmd_tooltip(const Command& cmd) { return tooltip_fetch(cmd); }

int cmd_discovery(const Command& cmd) {
    // Any second word other than "state" runs the statistics, so a new discovery form needs its
    // own branch here.
    if (cmd.path()[1] == "state") return discovery_state(cmd);
    return discovery_stats(cmd);
}

}  // namespace probe
