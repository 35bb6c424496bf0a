// map_fetch: the developer downloader of adapted Classic zone artwork. With
// the word "hires" it fetches the hi-res layer into the writable hi-res
// folder; otherwise the lo-res layer into the writable lo-res folder (or
// --dest). Progress lines go to standard output. The program never starts
// it; it is a developer's tool.

#include <cstdio>
#include <iostream>

#include <CLI/CLI.hpp>

#include "helmdeck/frame/paths.hpp"
#include "helmdeck/maps/map_downloader.hpp"
#include "helmdeck/support/errors.hpp"

int main(int argc, char** argv) {
    CLI::App app("Fetch adapted Classic zone artwork for private testing", "map_fetch");
    std::string layer, dest, origin = helmdeck::MAP_TILE_ORIGIN;
    app.add_option("layer", layer, "\"hires\" for the hi-res layer")->check(CLI::IsMember({"hires"}));
    app.add_option("--dest", dest, "Folder of the lo-res layer (default: the writable lo-res artwork folder)");
    app.add_option("--origin", origin, "Address of the upstream Interface/Worldmap folder");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? 0 : 2;
    }
    try {
        const helmdeck::Paths paths = helmdeck::Paths::from_environment();
        const helmdeck::HttpsClient client;
        helmdeck::MapDownloader downloader(helmdeck::MapFolders::from_paths(paths), client,
                                           [](const std::string& line) { std::cout << line << std::endl; }, origin);
        std::optional<std::filesystem::path> folder;
        if (!dest.empty()) folder = dest;
        const auto written = downloader.fetch_all(folder, layer == "hires");
        std::cout << written.size() << " zones written" << std::endl;
        return 0;
    } catch (const std::exception& e) {
        std::cerr << helmdeck::describe_exception(e) << std::endl;
        return 1;
    }
}
