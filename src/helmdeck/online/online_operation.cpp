#include "helmdeck/online/online_operation.hpp"

#include "helmdeck/frame/paths.hpp"
#include "helmdeck/frame/settings.hpp"
#include "helmdeck/frame/translation.hpp"
#include "helmdeck/support/errors.hpp"

namespace helmdeck {

OperationDescriptor online_operation(OnlineCheckHooks hooks) {
    auto shared = std::make_shared<const OnlineCheckHooks>(std::move(hooks));
    OperationDescriptor d;
    d.name = "online";
    d.start_text = [](const Translator& tr, const OperationArgs&) {
        return OperationStartText{tr.tr("op.online"), tr.tr("op.online_detail"), tr.tr("op.online_started")};
    };
    d.launch = [shared](OperationHost& host, const OperationArgs&) -> std::optional<OperationLaunch> {
        auto check = shared->check;
        if (!check) return std::nullopt;
        const std::filesystem::path baseline = host.baseline_path();
        std::shared_ptr<OnlineViews> views = shared->views;
        if (!views) views = OnlineViews::of(host.paths());
        // The translator outlives the run: the hub that owns it waits for its worker.
        const Translator* tr = &host.translator();
        return OperationLaunch{[check, baseline, views, tr](OperationRunner& runner) -> std::any {
                                   OrderedJson result = check(baseline, *tr, [&runner, tr](const std::string& text) {
                                       runner.progress(tr->tr("onl.p.line", {{"text", text}}));
                                   });
                                   // The deduplicated view of the fresh report; the rows and
                                   // changes are computed here too, so the pages that show
                                   // them next find them ready.
                                   result["dedup"] = views->summary()->to_json();
                                   views->rows();
                                   views->changes();
                                   return result;
                               },
                               {}};
    };
    d.log_progress = true;
    d.partial_failure = [](const Translator& tr, const OpResult& result) -> std::string {
        // Read in place: the check's value holds every comparison and is not copied.
        const OrderedJson* value = std::any_cast<OrderedJson>(&result.value);
        if (!value || !value->is_object()) return {};
        const auto failed = value->find("failedProviders");
        if (failed == value->end() || !failed->is_number_integer() || failed->get<std::int64_t>() <= 0) return {};
        const auto total = value->find("totalProviders");
        return tr.tr("onl.failed_status", {{"failed", failed->get<std::int64_t>()},
                                           {"total", total != value->end() && total->is_number_integer() ? total->get<std::int64_t>() : 0}});
    };
    d.on_success = [shared](OperationHost& host, const OpResult& result) {
        const std::string stamp = stamps::utc_minute(shared->clock ? shared->clock() : stamps::now());
        host.settings().set(setting::last_online_update, stamp);
        host.settings().set(setting::last_remote_refresh, stamp);
        if (shared->save_settings) shared->save_settings();
        // A journal that cannot be saved costs the check neither its settings nor its pages.
        if (shared->note_refresh) try {
                shared->note_refresh(result);
            } catch (const std::exception& e) {
                host.log("online: ERROR — discovery journal not saved: " + describe_exception(e));
            }
    };
    return d;
}

}  // namespace helmdeck
