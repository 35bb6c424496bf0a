/*
 * Gathers the quest records of four providers into one Phase2Sources, in a fixed order. Every
 * block of load_provider_records takes the same path: find the newest snapshot, look for the
 * expected file in it, read and parse it, turn the parsed records into JSON and append them under
 * the provider's key. Checksums go into a separate map, so a provider can be listed with records
 * but no checksum. The blocks append in sequence, and their order is the provider order that
 * readers of the result see.
 */
#include "helmdeck/phase2/phase2_sources.hpp"

#include <optional>

#include "helmdeck/online/parsers/provider_parsers.hpp"
#include "helmdeck/online/provider_fetch.hpp"
#include "helmdeck/online/provider_snapshots.hpp"
#include "helmdeck/support/codec/hashing.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/text/utf8.hpp"

namespace fs = std::filesystem;

namespace helmdeck {

namespace {

// A provider's file in its newest snapshot, when both exist.
std::optional<fs::path> snapshot_file(const std::optional<fs::path>& snapshot, const char* name) {
    if (!snapshot) return std::nullopt;
    const fs::path file = *snapshot / name;
    std::error_code ec;
    // The error_code form does not throw: a path that cannot be examined counts as a missing file,
    // just as a directory of that name does.
    if (!fs::is_regular_file(file, ec)) return std::nullopt;
    return file;
}

// The file's bytes and its SHA-256, the text decoded as UTF-8 with
// undecodable bytes replaced (as every provider reader reads them).
struct ReadFile {
    std::string text;
    std::string sha;
};

ReadFile read_provider_file(const fs::path& file) {
    const std::string bytes = read_file(file);
    // The hash covers the raw bytes, not the repaired text, so it matches the file on disk even
    // when undecodable bytes were replaced.
    return {utf8::repaired(bytes), sha256_hex(bytes)};
}

template <class Record>
Phase2ProviderRecords json_records(const std::map<QuestId, Record>& parsed) {
    Phase2ProviderRecords out;
    // The source map is already sorted by quest id, so each record belongs at the end and the hint
    // spares a search.
    for (const auto& [qid, record] : parsed) out.emplace_hint(out.end(), qid, to_json(record));
    return out;
}

}  // namespace

const Phase2ProviderRecords* Phase2Sources::find(const std::string& key) const {
    // An entry with an empty map still gives a non-null pointer; null means that the key is not
    // listed. The pointer leads into the records vector, so it must not be used after that vector
    // grows or goes away.
    for (const auto& [k, provider_records] : records)
        if (k == key) return &provider_records;
    return nullptr;
}

Phase2Sources load_provider_records(const fs::path& online_cache) {
    Phase2Sources out;

    const auto questie = newest_snapshot(online_cache, "questiedb_zozezod");
    if (const auto file = snapshot_file(questie, "zozezodQuestDB.lua")) {
        const ReadFile read = read_provider_file(*file);
        out.records.emplace_back(PHASE2_QUESTIEDB, json_records(parse_questiedb_quest(read.text)));
        out.shas[PHASE2_QUESTIEDB] = read.sha;
    }

    if (const auto eq = newest_snapshot(online_cache, "everythingquests")) {
        const auto available = snapshot_file(eq, "QuestAvailable_Zozezod.lua");
        std::map<std::string, std::string> texts;
        const std::pair<const char*, const char*> files[] = {{"available", "QuestAvailable_Zozezod.lua"},
                                                             {"turnin", "QuestTurnIn_Zozezod.lua"},
                                                             {"sources", "QuestSources_Zozezod.lua"}};
        // Only files that are present get an entry, so the parser sees a missing file as an absent
        // key, not as empty text.
        for (const auto& [key, name] : files)
            if (const auto file = snapshot_file(eq, name)) texts[key] = utf8::repaired(read_file(*file));
        Phase2ProviderRecords records;
        try {
            records = json_records(parse_everythingquests(texts));
        } catch (const ValueError&) {
            // Files that yield no quest: this provider adds nothing.
        }
        // The availability file is required only once some quest was parsed, because its hash
        // stands for the whole provider; without quests its absence is no error.
        if (!records.empty()) {
            if (!available)
                throw FileNotFoundError("EverythingQuests availability file not found: " +
                                        (*eq / "QuestAvailable_Zozezod.lua").string());
            out.shas[PHASE2_EVERYTHINGQUESTS] = sha256_file_hex(*available);
        }
        out.records.emplace_back(PHASE2_EVERYTHINGQUESTS, std::move(records));
    }

    const auto markers = newest_snapshot(online_cache, "zozezod_quest_markers");
    if (const auto file = snapshot_file(markers, "ZozezodQuests.lua")) {
        const ReadFile read = read_provider_file(*file);
        out.records.emplace_back(PHASE2_MARKERS, json_records(parse_marker_records(read.text)));
        out.shas[PHASE2_MARKERS] = read.sha;
    }

    Phase2ProviderRecords builds;
    const auto builds_snapshot = newest_snapshot(online_cache, "wowforever_builds");
    if (const auto file = snapshot_file(builds_snapshot, "QuestData.lua")) {
        const ReadFile read = read_provider_file(*file);
        builds = json_records(parse_wowforever_builds(read.text));
        out.shas[PHASE2_BUILDS] = read.sha;
    }
    // Appended even when no file was found; the empty map then has no entry in shas.
    out.records.emplace_back(PHASE2_BUILDS, std::move(builds));
    return out;
}

}  // namespace helmdeck
