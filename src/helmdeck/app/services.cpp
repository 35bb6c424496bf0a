#include "helmdeck/app/helmdeck_app.hpp"
#include "helmdeck/online/online_reports.hpp"
#include "helmdeck/online/provider_seed.hpp"
#include "helmdeck/platform/https_client.hpp"

namespace helmdeck {

HubServices program_services(const Paths& paths) {
    // The services of the discovery journal and the candidate pass are wired
    // here as they become part of the program; an empty entry keeps what
    // needs it out of the window.
    HubServices services;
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
    services.online_check = [paths](const std::filesystem::path& baseline,
                                    const std::function<void(const std::string&)>& progress) {
        const HttpsClient client;
        return run_online_check(paths, client, baseline, progress);
    };
    return services;
}

}  // namespace helmdeck
