/*
 * Turns one draft route into an addon install or a ZIP, with both paths running the same two steps
 * first. The draft is validated afresh, and a failure throws before anything reaches the disk or
 * the store. The compiled route from that validation, not the draft, then feeds the addon's Lua
 * text and manifest data. Only the install path goes on to touch the store, as its last step.
 */
#include "helmdeck/export/route_export.hpp"

#include "helmdeck/compilation/route_lua.hpp"
#include "helmdeck/compilation/validation_text.hpp"

namespace helmdeck {
namespace {

// Issues of other severities are left out here but stay in the exception's result. Errors A and B
// give the sentence, a space, then "A; B".
std::string blocked_message(const ValidationResult& result) {
    const Translator english;
    std::vector<ValidationIssue> errors;
    for (const ValidationIssue& issue : result.issues)
        if (issue.severity == "error") errors.push_back(issue);
    // One line, as failures are reported: the sentence, then the errors.
    std::string message = english.tr("exp.blocked");
    const char* separator = " ";
    for (const std::string& line : validation_issue_lines(errors, english)) {
        message += separator + line;
        separator = "; ";
    }
    return message;
}

CompiledRoute validated(const RouteExportRequest& request) {
    ValidationResult result = validate_route(request.route, request.profile, request.game, request.validation);
    if (!result.ok || !result.compiled) throw RouteExportBlocked(std::move(result));
    return std::move(*result.compiled);
}

}  // namespace

// The base class is initialised before the member, so the message is built while `result` is still
// whole; only then is it moved.
RouteExportBlocked::RouteExportBlocked(ValidationResult result)
    : HelmdeckError(blocked_message(result)), result_(std::move(result)) {}

CustomRoutesExport export_contents(const CompiledRoute& compiled, const std::string& app_version) {
    CustomRoutesExport contents;
    contents.lua_text = emit_lua({compiled});
    contents.app_version = app_version;
    const RouteMeta& meta = compiled.meta;
    ExportedRoute route;
    route.name = meta.name;
    route.route_id = meta.user_route_id;
    route.profile_id = meta.user_profile_id;
    route.level_min = meta.level_min;
    route.level_max = meta.level_max;
    for (auto id : meta.zone_map_ids) route.zone_map_ids.push_back(static_cast<int>(id));
    // Counts compiled lines, which need not equal the draft's own steps.
    route.steps = compiled.lines.size();
    contents.routes.push_back(std::move(route));
    return contents;
}

InstallResult install_route(const RouteExportRequest& request, const std::filesystem::path& addons_dir,
                            const InstallOptions& options, RouteStore& store) {
    const CompiledRoute compiled = validated(request);
    InstallResult result = install_custom_routes(export_contents(compiled, request.app_version), addons_dir, options);
    // The request holds the draft by const reference, so the status is set on a copy. A throwing
    // install never gets here, and the stored draft keeps its status.
    RouteDraft exported = request.route;
    exported.status = "EXPORTED";
    store.upsert(exported);
    return result;
}

std::filesystem::path zip_route(const RouteExportRequest& request, const std::filesystem::path& zip_path) {
    const CompiledRoute compiled = validated(request);
    return zip_export(export_contents(compiled, request.app_version), zip_path);
}

}  // namespace helmdeck
