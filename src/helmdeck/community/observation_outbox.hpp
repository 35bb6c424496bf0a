#pragma once
// The local outbox of community observations: the files in
// "exports/community_outbox/" of the workspace and their journal
// "state/community_outbox.json". An export needs the player's opt-in, is
// refused when the same observation left within the last 24 hours or the
// day's limit is reached, and writes one file and one journal entry, both or
// neither. The program never sends anything; the player passes the file on.
//
// The journal is read once, at construction; it is written whole after every
// export through its ".tmp" sibling and a rename. Window thread only.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "helmdeck/community/observation_payload.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/stamps.hpp"

namespace helmdeck {

struct Paths;

namespace community {
inline constexpr std::string_view OUTBOX_KIND = "WAYLOFT_COMMUNITY_OUTBOX";
inline constexpr int OUTBOX_SCHEMA_VERSION = 1;
inline constexpr std::string_view JOURNAL_FILE_NAME = "community_outbox.json";  // in "state"
inline constexpr std::string_view OUTBOX_DIR_NAME = "community_outbox";       // in "exports"
inline constexpr std::size_t JOURNAL_LIMIT = 500;
inline constexpr std::chrono::hours DEDUP_WINDOW{24};
}  // namespace community

// Exports per UTC day at most.
inline constexpr int DAILY_LIMIT = 10;

// One journal entry: one exported file.
struct OutboxEntry {
    std::string utc;  // the file's submittedUtc
    std::int64_t qid = 0;
    std::string fingerprint;
    std::string file;
    std::string by;
    std::int64_t observations = 0;

    OrderedJson to_json() const;  // {utc, qid, fingerprint, file, by, observations}
    // Lenient: a field of the wrong type takes its default.
    static OutboxEntry from_json(const Json& value);
    bool operator==(const OutboxEntry&) const = default;
};

// What an export hands back.
struct ExportReceipt {
    std::string file;
    std::int64_t qid = 0;
    std::string fingerprint;
    int today = 0;  // exports of the current UTC day, this one included

    OrderedJson to_json() const;  // {file, qid, fingerprint, today}
};

struct OutboxOptions {
    std::function<stamps::TimePoint()> clock = stamps::now;
    // Test seam for the renames of the file and of the journal.
    RenameFunction rename;
};

class ObservationOutbox {
public:
    ObservationOutbox(std::filesystem::path journal_path, std::filesystem::path outbox_dir, OutboxOptions options = {});
    // The default journal and folder of the workspace.
    explicit ObservationOutbox(const Paths& paths, OutboxOptions options = {});

    static std::filesystem::path default_journal(const Paths& paths);
    static std::filesystem::path default_dir(const Paths& paths);

    // Reads the journal again: a file that cannot be read or parsed, of
    // another kind or whose `entries` is not a list gives the empty journal.
    void load();
    // Writes the journal whole; throws IoError.
    void save();
    std::vector<OutboxEntry> entries() const { return entries_; }

    // Exports a copy of the payload (CommunityError for a refusal, IoError
    // when the file or the journal cannot be written; then neither stays).
    ExportReceipt submit(const OrderedJson& observation, bool opt_in, int daily_limit = DAILY_LIMIT,
                         const std::string& by = "user");

    // The ".json" files of the outbox folder, sorted; empty when it cannot be read.
    std::vector<std::filesystem::path> pending_files() const;

    const std::filesystem::path& journal_path() const { return journal_; }
    const std::filesystem::path& outbox_dir() const { return dir_; }

private:
    std::filesystem::path journal_;
    std::filesystem::path dir_;
    OutboxOptions options_;
    std::vector<OutboxEntry> entries_;
};

// "obs_<qid>_<YYYYMMDDTHHMMSSZ>.json"
std::string observation_file_name(std::int64_t qid, stamps::TimePoint when);

}  // namespace helmdeck
