/*
 * Gathers the provider data and the area table of one pass from disk. The cache is seeded first,
 * then the newest snapshot of each of the three providers is looked up and parsed. A provider
 * without a snapshot leaves its part empty, while an exception from a parser ends the whole load.
 */
#include "helmdeck/discovery/provider_data.hpp"

#include "helmdeck/frame/paths.hpp"
#include "helmdeck/online/parsers/provider_parsers.hpp"
#include "helmdeck/online/provider_snapshots.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/text/utf8.hpp"

namespace fs = std::filesystem;

namespace helmdeck {

ProviderDataFolders ProviderDataFolders::of(const Paths& paths) { return {SeedFolders::of(paths), paths.repo_root}; }

ProviderData load_provider_data(const ProviderDataFolders& folders) {
    // Must come before the lookups, or a snapshot that only the seed holds would not be found.
    ProviderSeed(folders.seed).seed_online_cache();
    const fs::path& cache = folders.seed.online_cache;
    ProviderData data;

    if (const auto eq = newest_snapshot(cache, EQ_PROVIDER_ID)) {
        data.eq = load_eq_snapshot(*eq);
        data.shas[EQ_PROVIDER_ID] = eq->filename().string();
    }

    if (const auto markers = newest_snapshot(cache, MARKERS_PROVIDER_ID)) {
        const fs::path file = *markers / MARKERS_FILE;
        std::error_code ec;
        // load_markers makes this check too; it is repeated because the id may be recorded only
        // when the file was read. No older snapshot is tried instead.
        if (fs::is_regular_file(file, ec)) {
            data.markers = load_markers(file);
            data.shas[MARKERS_PROVIDER_ID] = markers->filename().string();
        }
    }

    if (const auto questie = newest_snapshot(cache, QUESTIE_PROVIDER_ID)) {
        const fs::path file = *questie / QUESTIE_QUEST_FILE;
        std::error_code ec;
        if (fs::is_regular_file(file, ec)) {
            data.questie = parse_questiedb_quest(utf8::repaired(read_file(file)));
            data.shas[QUESTIE_PROVIDER_ID] = questie->filename().string();
        }
        // Read even when the quest file is absent; npcs may then be filled although shas has no
        // entry for this provider.
        data.npcs = load_questie_npc(*questie);
    }

    data.area2uimap = load_area_uimap(folders.repo_root);
    return data;
}

}  // namespace helmdeck
