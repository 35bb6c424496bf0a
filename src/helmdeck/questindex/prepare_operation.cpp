#include "helmdeck/questindex/prepare_operation.hpp"

#include <memory>
#include <system_error>

#include "helmdeck/frame/translation.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/json/json_number.hpp"

namespace helmdeck {

namespace {

// `totalNewToBaseline` as a whole number: none when absent or empty.
std::optional<long long> total_new(const Json& summary) {
    if (!summary.is_object() || !summary.contains("totalNewToBaseline")) return std::nullopt;
    const Json& v = summary["totalNewToBaseline"];
    if (v.is_number()) return int64_from_json(v, JsonReals::truncated);
    if (v.is_string()) return int64_from_number_text(v.get_ref<const std::string&>());
    return std::nullopt;
}

}  // namespace

OperationDescriptor prepare_operation(PrepareHooks hooks) {
    auto shared = std::make_shared<const PrepareHooks>(std::move(hooks));
    // The trigger of the pass that runs or ran last (one operation runs at a
    // time), which the journal records with the finished pass.
    auto trigger = std::make_shared<std::string>("manual");
    OperationDescriptor d;
    d.name = "prepare";
    d.start_text = [](const Translator& tr, const OperationArgs&) {
        return OperationStartText{tr.tr("app.prepare"), "loading sources and baseline…", "Update preparation started"};
    };
    d.launch = [shared, trigger](OperationHost&, const OperationArgs& args) -> std::optional<OperationLaunch> {
        if (!shared->pass) return std::nullopt;
        *trigger = args.trigger;
        return OperationLaunch{[pass = shared->pass, run_trigger = args.trigger](OperationRunner& runner) -> std::any {
                                   runner.progress("Merging providers + verifying candidates…");
                                   return pass(runner, run_trigger);
                               },
                               {}};
    };
    d.on_success = [shared, trigger](OperationHost&, const OpResult& result) {
        if (shared->finished) shared->finished();
        if (shared->record)
            if (const PrepareResult* pass = result.value_as<PrepareResult>()) shared->record(*pass, *trigger);
    };
    d.result_pages = {"evidence", "dbupdate"};
    d.keep_result = true;
    return d;
}

std::optional<long long> new_quest_count(const PrepareResult* last, const std::filesystem::path& staging_dir) {
    if (last)
        if (auto n = total_new(last->summary)) return n;
    const std::filesystem::path file = staging_dir / "prepare_summary.json";
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return std::nullopt;
    try {
        const Json summary = Json::parse(read_file(file));
        if (!summary.is_object()) return std::nullopt;
        return total_new(summary).value_or(0);
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace helmdeck
