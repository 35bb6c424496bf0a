#include "helmdeck/online/online_operation.hpp"

#include "helmdeck/frame/paths.hpp"
#include "helmdeck/frame/settings.hpp"
#include "helmdeck/support/errors.hpp"

namespace helmdeck {

OperationDescriptor online_operation(OnlineCheckHooks hooks) {
    auto shared = std::make_shared<const OnlineCheckHooks>(std::move(hooks));
    OperationDescriptor d;
    d.name = "online";
    d.start_text = [](const Translator&, const OperationArgs&) {
        return OperationStartText{"Online check", "fetching sources…", "Online check started"};
    };
    d.launch = [shared](OperationHost& host, const OperationArgs&) -> std::optional<OperationLaunch> {
        auto check = shared->check;
        if (!check) return std::nullopt;
        const std::filesystem::path baseline = host.baseline_path();
        std::shared_ptr<OnlineViews> views = shared->views;
        if (!views) views = OnlineViews::of(host.paths());
        return OperationLaunch{[check, baseline, views](OperationRunner& runner) -> std::any {
                                   OrderedJson result = check(baseline, [&runner](const std::string& text) {
                                       runner.progress("Online: " + text);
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
