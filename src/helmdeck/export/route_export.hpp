#pragma once
// Exporting one personal route into the game: validation again right
// before the export (refused with the validation's errors when it fails),
// then the custom-routes addon installed into the AddOns folder — which
// alone marks the draft "EXPORTED" — or the same tree written as a ZIP,
// which leaves the draft's status as it is.

#include <filesystem>
#include <string>

#include "helmdeck/routes/route_store.hpp"
#include "helmdeck/export/custom_routes_addon.hpp"
#include "helmdeck/compilation/route_validation.hpp"

namespace helmdeck {

// The route does not pass validation. The message is the English text of
// "exp.blocked" followed by the errors, "; " between them, so that the reasons reach
// whoever reads it; `result()` holds the whole validation for a page that
// shows it in the player's language.
class RouteExportBlocked : public HelmdeckError {
public:
    explicit RouteExportBlocked(ValidationResult result);
    const char* type_name() const noexcept override { return "RouteExportBlocked"; }
    const ValidationResult& result() const { return result_; }

private:
    ValidationResult result_;
};

struct RouteExportRequest {
    const RouteDraft& route;
    const PersonalProfile* profile;
    const GameDataSnapshot& game;
    ValidationOptions validation;
    std::string app_version;
};

// What the addon tree is built from for one compiled route.
CustomRoutesExport export_contents(const CompiledRoute& compiled, const std::string& app_version);

// Validates, installs, then marks the draft exported in the store.
InstallResult install_route(const RouteExportRequest& request, const std::filesystem::path& addons_dir,
                            const InstallOptions& options, RouteStore& store);

// Validates and writes the ZIP; the draft is not changed.
std::filesystem::path zip_route(const RouteExportRequest& request, const std::filesystem::path& zip_path);

}  // namespace helmdeck
