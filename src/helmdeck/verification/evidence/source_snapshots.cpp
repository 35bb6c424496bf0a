/*
 * Walks the table from snapshot_layouts and loads, for each provider in it, the listed files of
 * its newest snapshot folder into memory. Callers then look files up by the table's short keys,
 * not by file name, through file and text. Problems with a single folder or file lead to a skip,
 * so the other providers still load.
 */
#include "helmdeck/verification/evidence/source_snapshots.hpp"

#include "helmdeck/online/provider_snapshots.hpp"
#include "helmdeck/support/codec/hashing.hpp"
#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/text/utf8.hpp"

namespace helmdeck::verification {

const SnapshotFile* ProviderSnapshot::file(const std::string& key) const {
    const auto it = files.find(key);
    return it == files.end() ? nullptr : &it->second;
}

const std::string& ProviderSnapshot::text(const std::string& key) const {
    // Static so that the reference returned for a missing key stays valid after the call.
    static const std::string empty;
    const SnapshotFile* f = file(key);
    return f ? f->text : empty;
}

const std::vector<SnapshotLayout>& snapshot_layouts() {
    static const std::vector<SnapshotLayout> table = {
        {"questiedb",
         "questiedb_zozezod",
         {{"quest", "zozezodQuestDB.lua"},
          {"npc", "zozezodNpcDB.lua"},
          {"item", "zozezodItemDB.lua"},
          {"object", "zozezodObjectDB.lua"}}},
        {"everythingquests",
         "everythingquests",
         {{"available", "QuestAvailable_Zozezod.lua"},
          {"turnin", "QuestTurnIn_Zozezod.lua"},
          {"sources", "QuestSources_Zozezod.lua"}}},
        {"markers", "zozezod_quest_markers", {{"quests", "ZozezodQuests.lua"}}},
        {"wowforever_builds", "wowforever_builds", {{"questdata", "QuestData.lua"}}},
    };
    return table;
}

SourceSnapshots load_source_snapshots(const std::filesystem::path& cache_root) {
    SourceSnapshots out;
    for (const SnapshotLayout& layout : snapshot_layouts()) {
        // Indexing creates the entry before any check can skip the provider, so one without a
        // folder still appears, with no revision and no files.
        ProviderSnapshot& snapshot = out[layout.provider];
        std::error_code ec;
        if (!std::filesystem::is_directory(cache_root / layout.folder, ec)) continue;
        const auto folder = newest_snapshot(cache_root, layout.folder);
        if (!folder) continue;
        // Set before the files are tried: a snapshot folder that holds none of the listed files
        // still reports its revision.
        snapshot.revision = folder->filename().string();
        for (const auto& [key, name] : layout.files) {
            const std::filesystem::path file = *folder / name;
            if (!std::filesystem::is_regular_file(file, ec)) continue;
            try {
                const std::string bytes = read_file(file, MAX_SNAPSHOT_FILE_BYTES);
                // The hash covers the bytes as read, before the repair, so it can differ from a
                // hash of the stored text.
                snapshot.files[key] = SnapshotFile{file.string(), sha256_hex(bytes), utf8::repaired(bytes)};
            } catch (const IoError&) {
                // An unreadable or oversized file counts as missing.
            }
        }
    }
    return out;
}

}  // namespace helmdeck::verification
