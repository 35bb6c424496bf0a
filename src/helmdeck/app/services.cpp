#include "helmdeck/app/helmdeck_app.hpp"
#include "helmdeck/discovery/journal/discovery_state.hpp"
#include "helmdeck/discovery/pass/candidate_pass.hpp"
#include "helmdeck/discovery/review/tooltip_fetch.hpp"
#include "helmdeck/online/online_reports.hpp"
#include "helmdeck/online/provider_seed.hpp"
#include "helmdeck/platform/https_client.hpp"
#include "helmdeck/support/store/lazy_store.hpp"

namespace helmdeck {

namespace {

// The `perProvider` map of the deduplicated summary an online check's value
// carries under `dedup`; an empty object when there is none.
OrderedJson per_provider_of(const OpResult& result) {
    const OrderedJson* value = result.value_as<OrderedJson>();
    if (!value || !value->is_object() || !value->contains("dedup")) return OrderedJson::object();
    const OrderedJson& dedup = value->at("dedup");
    if (!dedup.is_object() || !dedup.contains("perProvider") || !dedup.at("perProvider").is_object())
        return OrderedJson::object();
    return dedup.at("perProvider");
}

// The candidate pass as the hub starts it: tooltips are fetched from the
// tooltip service, through the system's trust store, only for a pass the
// user started.
PrepareResult run_pass(const Paths& paths, OperationRunner& runner, const PrepareRequest& request) {
    PrepareOptions options;
    options.fetch_tooltips = fetches_tooltips(request.trigger);
    options.coverage = request.coverage;
    const HttpsClient client;
    options.tooltips.fetcher = [&client](QuestId qid) {
        TooltipFetchOptions fetch;
        fetch.client = &client;
        return fetch_tooltip(qid, fetch);
    };
    options.tooltips.cancelled = [&runner] {
        try {
            runner.check_cancel();
            return false;
        } catch (const OperationCancelled&) {
            return true;
        }
    };
    return prepare_candidates(PrepareSources::of(paths), options);
}

}  // namespace

HubServices program_services(const Paths& paths) {
    // The services of the program's subsystems; an empty entry keeps what
    // needs it out of the window.
    HubServices services;
    // The one discovery journal of the window, loaded on first use.
    auto journal = std::make_shared<LazyStore<DiscoveryState>>();
    services.discovery_state = [journal, file = discovery_state_path(paths.state_dir)]() -> DiscoveryState& {
        return *journal->get([&] { return std::make_shared<DiscoveryState>(file); });
    };
    services.scan_due = [state = services.discovery_state] { return scan_due(state().data); };
    services.record_scan = [state = services.discovery_state](const PrepareResult& result, const std::string& trigger) {
        record_scan(state(), result.summary, trigger);
    };
    services.note_remote_refresh = [state = services.discovery_state](const OpResult& result) {
        note_remote_refresh(state(), OrderedJson{{"providers", per_provider_of(result)}});
    };
    services.prepare_candidates = [paths](OperationRunner& runner, const PrepareRequest& request) {
        return run_pass(paths, runner, request);
    };
    // One cache of the online statistics for the header and the pages.
    services.online_views = OnlineViews::of(paths);
    services.online_summary = [views = services.online_views] {
        return Json::parse(views->summary()->to_json().dump());
    };
    services.provider_status = [folders = SeedFolders::of(paths)] {
        std::vector<Json> rows;
        for (const ProviderStatus& row : ProviderSeed(folders).provider_status())
            rows.push_back(Json::parse(row.to_json().dump()));
        return rows;
    };
    services.online_check = [paths](const std::filesystem::path& baseline, const Translator& tr,
                                    const std::function<void(const std::string&)>& progress) {
        const HttpsClient client;
        return run_online_check(paths, client, baseline, progress, &tr);
    };
    return services;
}

}  // namespace helmdeck
