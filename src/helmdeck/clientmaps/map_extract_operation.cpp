/*
 * Describes the map extraction to the hub as an operation: launching gathers settings and paths on
 * the window thread and copies them into a closure, which builds the extractor and covers all
 * zones under a runner. The report it returns travels back as the operation's result, and the
 * success handler reduces it to one line of counts.
 */
#include "helmdeck/clientmaps/map_extract_operation.hpp"

#include "helmdeck/clientmaps/client_maps.hpp"
#include "helmdeck/frame/paths.hpp"
#include "helmdeck/frame/settings.hpp"
#include "helmdeck/frame/translation.hpp"

namespace helmdeck {

// A state counts as extracted unless it is exactly the text "none", so a state that is no string
// counts too. States "complete", "none" and "partial" give n = 2 and total = 3; a report without a
// `zones` object gives 0 of 0.
std::string map_extract_done_line(const Translator& translator, const Json& report) {
    long long extracted = 0, total = 0;
    if (report.is_object() && report.contains("zones") && report["zones"].is_object()) {
        for (const auto& [zone, state] : report["zones"].items()) {
            ++total;
            if (!(state.is_string() && state.get<std::string>() == "none")) ++extracted;
        }
    }
    return translator.tr("map.extract_done", {{"n", extracted}, {"total", total}});
}

OperationDescriptor map_extract_operation() {
    OperationDescriptor d;
    d.name = "mapextract";
    d.start_text = [](const Translator& tr, const OperationArgs&) {
        return OperationStartText{"Map extract", tr.tr("map.extract_progress"), "Zozezod map extract started"};
    };
    d.launch = [](OperationHost& host, const OperationArgs&) -> std::optional<OperationLaunch> {
        // Inputs are taken here, on the window thread.
        std::optional<std::filesystem::path> configured;
        if (auto dir = host.settings().get(setting::wow_dir); dir && !dir->empty()) configured = *dir;
        const std::filesystem::path dest = default_map_dest(host.paths());
        const std::filesystem::path manifest = default_tile_manifest(host.paths());
        // The captures are copies because the closure is returned and runs after this call's
        // locals are gone.
        return OperationLaunch{[configured, dest, manifest](OperationRunner& runner) -> std::any {
                                   ClientMaps maps(find_client(configured), manifest);
                                   return maps.extract_all(dest, [&runner](const std::string& line) {
                                       runner.progress("maps: " + line);
                                   });
                               },
                               {}};
    };
    d.on_success = [](OperationHost& host, const OpResult& result) {
        // The extraction yields the ordered JSON type while the line function takes the plain one,
        // so the report is converted through its text. A result of neither type logs nothing.
        if (const OrderedJson* report = result.value_as<OrderedJson>())
            host.log(map_extract_done_line(host.translator(), Json::parse(report->dump())));
        else if (const Json* plain = result.value_as<Json>())
            host.log(map_extract_done_line(host.translator(), *plain));
    };
    d.result_pages = {"map"};
    return d;
}

}  // namespace helmdeck
