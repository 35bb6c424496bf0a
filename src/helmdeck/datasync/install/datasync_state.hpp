#pragma once
// The update journal "datasync_state.json" in the workspace's "state"
// folder: the installed pack, the latest backup, the last check, the last
// 200 install and rollback events and every consent (never trimmed).
//
// The file goes through the store-file rule: an unreadable or foreign
// journal reads as empty and is moved aside under a unique ".corrupt" name
// before the first save over it, since it holds every consent. A member of
// the wrong type keeps its initial value; unknown members are dropped.
// Saves go through the atomic writer (the ".tmp" sibling, then a rename).
//
// Also here: the two release copies beside it, whole releases read back as
// none when missing or unreadable.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/json/json_writer.hpp"
#include "helmdeck/support/stamps.hpp"
#include "helmdeck/support/store/json_store_file.hpp"

namespace helmdeck {

inline constexpr std::string_view STATE_KIND = "WAYLOFT_DATASYNC_STATE";
inline constexpr std::string_view STATE_FILE_NAME = "datasync_state.json";
inline constexpr std::string_view INSTALLED_RELEASE_FILE_NAME = "datasync_installed_release.json";
inline constexpr std::string_view BACKUP_RELEASE_FILE_NAME = "datasync_backup_release.json";
inline constexpr std::size_t HISTORY_LIMIT = 200;

class DataSyncState {
public:
    // Loads the journal at once. `move` is the store-file seam of the
    // move-aside, `write` the atomic writer's options (its rename seam).
    explicit DataSyncState(std::filesystem::path path, JsonStoreFile::MoveFunction move = {},
                           AtomicWriteOptions write = {});

    static std::filesystem::path default_path(const std::filesystem::path& state_dir);
    // The initial journal: the kind and version, nulls and empty lists.
    static OrderedJson initial();

    const std::filesystem::path& path() const { return file_.file(); }
    // The eight members in their order.
    const OrderedJson& data() const { return data_; }
    OrderedJson& data() { return data_; }

    void load();
    // Throws IoError or StoreFileError when the journal cannot be written.
    void save();

    // Appends an event and keeps the last HISTORY_LIMIT; does not save.
    void event(std::string_view action, const std::optional<std::string>& version = std::nullopt,
               std::string_view detail = "", stamps::TimePoint now = stamps::now());
    // Appends a consent; never trimmed; does not save.
    void consent(std::string_view action, const std::optional<std::string>& version, std::string_view by = "user",
                 stamps::TimePoint now = stamps::now());

    // `installed.dbVersion` when it is text.
    std::optional<std::string> installed_version() const;

private:
    JsonStoreFile file_;
    AtomicWriteOptions write_;
    OrderedJson data_;
};

// A release copy: the document when the file holds a JSON object, else none.
std::optional<Json> read_release_copy(const std::filesystem::path& file);
// Writes the release whole (two-space indentation, sorted keys, non-ASCII
// kept) through the atomic writer.
void write_release_copy(const std::filesystem::path& file, const Json& release, const AtomicWriteOptions& options = {});

}  // namespace helmdeck
