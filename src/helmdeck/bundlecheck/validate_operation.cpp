/*
 * Wraps validate_bundle in two forms: an operation descriptor made of callbacks, and a job handler
 * that returns JSON. For the operation, `launch` picks and checks the bundle, then returns the
 * work to run; `start_text` names the file that `launch` stored, and `on_success` logs the
 * outcome. Validator lines travel through the log callback to the runner's progress.
 */
#include "helmdeck/bundlecheck/validate_operation.hpp"

#include <system_error>

#include "helmdeck/frame/paths.hpp"
#include "helmdeck/frame/translation.hpp"
#include "helmdeck/rebuild/route_rebuild.hpp"

namespace fs = std::filesystem;

namespace helmdeck {

fs::path bundle_to_validate(const Paths& paths, const std::string& which) {
    return which == "staged" ? stage_bundle_path(paths) : frozen_bundle_path(paths);
}

OperationDescriptor validate_operation(ValidateHooks hooks) {
    auto shared = std::make_shared<const ValidateHooks>(std::move(hooks));
    // Shared by `start_text` and `launch`, which each hold a copy of the pointer. It is an empty
    // path until `launch` has accepted a bundle, so the start text names the file only after that.
    auto bundle = std::make_shared<fs::path>();
    OperationDescriptor d;
    d.name = VALIDATE_OPERATION;
    d.start_text = [bundle](const Translator& tr, const OperationArgs& args) {
        return OperationStartText{tr.tr("app.validate"), "replay " + bundle->filename().string() + "…",
                                  tr.tr("app.validate_log", {{"which", args.item}})};
    };
    d.launch = [shared, bundle](OperationHost& host, const OperationArgs& args) -> std::optional<OperationLaunch> {
        const fs::path path = bundle_to_validate(host.paths(), args.item);
        std::error_code ec;
        if (!fs::is_regular_file(path, ec)) {
            if (shared->bundle_missing) shared->bundle_missing(path);
            return std::nullopt;
        }
        *bundle = path;
        ValidationOptions options = validation_options(host.paths());
        options.timeout = shared->timeout;
        // The path and options are captured by value because the work runs after `launch` has
        // returned. The inner callback may hold `runner` by reference, as validate_bundle uses it
        // only during the call.
        return OperationLaunch{[path, options](OperationRunner& runner) -> std::any {
                                   return validate_bundle(path, options, [&runner](const std::string& line) {
                                       runner.progress("validate: " + line);
                                   });
                               },
                               {}};
    };
    d.on_success = [](OperationHost& host, const OpResult& result) {
        // The value as JSON: a BundleValidation, or a JSON-shaped value of the same form.
        std::optional<Json> value;
        if (const BundleValidation* v = result.value_as<BundleValidation>()) value = Json::parse(to_json(*v).dump());
        else value = json_value(result.value);
        if (!value || !value->is_object()) return;
        const Json summary = value->value("summary", Json());
        const auto text = [](const Json& v) { return v.is_null() ? std::string("None") : v.dump(); };
        // Without a summary object both counts print as "None": a value with rc 1 and a null
        // summary logs "Validace: rc=1 CRITICAL=None HIGH=None".
        const auto count = [&](const char* key) { return text(summary.is_object() ? summary.value(key, Json()) : Json()); };
        host.log("Validace: rc=" + text(value->value("rc", Json())) + " CRITICAL=" + count("critical") +
                 " HIGH=" + count("high"));
    };
    d.result_pages = {"testlab"};
    d.keep_result = true;
    return d;
}

JobHandler validate_staged_job(const Paths& paths, std::optional<std::chrono::milliseconds> timeout) {
    // `paths` is copied into the handler, which can outlive the caller's object.
    return [paths, timeout](const OrderedJson&, const JobLog& log) -> OrderedJson {
        ValidationOptions options = validation_options(paths);
        options.timeout = timeout;
        return to_json(validate_bundle(stage_bundle_path(paths), options, log));
    };
}

}  // namespace helmdeck
