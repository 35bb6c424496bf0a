/*
 * Installs a built pack folder into the AddOns folder and rolls it back, keeping a journal and two
 * release copies in step with what lies on disk. Both operations first check their preconditions,
 * then repair interrupted swaps, then change folders, then update the journal in memory, and write
 * the release copies and the journal to disk last. install_tree and the restoring path of rollback
 * share swap_in, which either completes the exchange or tries to put the old pack back and throws.
 * The journal's "backup" entry links the operations: each one writes it, and the next rollback
 * reads it to choose between restoring a folder and removing the pack.
 */
#include "helmdeck/datasync/install/pack_install.hpp"

#include <functional>
#include <system_error>

#include "helmdeck/datasync/pack/datasync_pack.hpp"
#include "helmdeck/datasync/release_content.hpp"
#include "helmdeck/datasync/release_schema.hpp"
#include "helmdeck/datasync/update_error.hpp"
#include "helmdeck/support/json/json_reader.hpp"

namespace helmdeck {

namespace fs = std::filesystem;

namespace {

// Looks at the entry itself and does not follow links, so a link whose target is gone still counts
// as taking the name. A status that cannot be read counts as not existing.
bool entry_exists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

// A link to a directory is not accepted, because symlink_status reports the link and not what it
// points to.
bool real_directory(const fs::path& p) {
    std::error_code ec;
    return fs::symlink_status(p, ec).type() == fs::file_type::directory;
}

// A text shorter than the prefix is simply unequal: substr clamps the length and does not throw.
bool begins_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// A name in the backups folder that is not taken yet: the stamped name,
// then "_2", "_3"... so two operations in one second replace nothing.
fs::path free_name(const fs::path& folder, const std::string& base) {
    fs::path candidate = folder / base;
    for (int n = 2; entry_exists(candidate); ++n) candidate = folder / (base + "_" + std::to_string(n));
    return candidate;
}

void copy_folder(const PackFileOps& ops, const fs::path& from, const fs::path& to) {
    if (ops.copy_folder) {
        ops.copy_folder(from, to);
        return;
    }
    // Without an overwrite option, a file already present at the destination makes the copy throw.
    fs::copy(from, to, fs::copy_options::recursive);
}

void remove_copy(const PackFileOps& ops, const fs::path& file) {
    if (ops.remove_file) {
        ops.remove_file(file);
        return;
    }
    std::error_code ec;
    // Removing a file that is not there sets no error, so deleting an absent release copy
    // succeeds.
    fs::remove(file, ec);
    if (ec) throw IoError("cannot remove " + file.string() + ": " + ec.message());
}

// `content` into the copy, or the copy deleted when there is none.
void put_copy(const PackFileOps& ops, const fs::path& file, const std::optional<Json>& content) {
    if (content) write_release_copy(file, *content, ops.copy_writes);
    else remove_copy(ops, file);
}

OrderedJson text_or_null(const std::optional<std::string>& text) {
    return text ? OrderedJson(*text) : OrderedJson(nullptr);
}

// A missing document, a document that is no object and a missing key all give null, so journal
// entries built from this keep the same keys whatever the input lacks.
OrderedJson member_of(const std::optional<Json>& doc, const char* key) {
    if (!doc || !doc->is_object()) return nullptr;
    const auto it = doc->find(key);
    return it == doc->end() ? OrderedJson(nullptr) : OrderedJson(*it);
}

OrderedJson backup_entry(const fs::path& dir, const std::optional<std::string>& version, const std::string& utc) {
    return OrderedJson{{"dir", dir.string()}, {"dbVersion", text_or_null(version)}, {"backupUtc", utc}};
}

// Records that there was no pack before this operation. This differs from a null or missing backup
// entry: rollback answers this one by removing the pack, and the other with "ERR_NO_BACKUP".
OrderedJson no_predecessor(const std::string& utc) {
    return OrderedJson{{"dir", nullptr}, {"absent", true}, {"dbVersion", nullptr}, {"backupUtc", utc}};
}

// Needs both "absent" equal to true and no folder named: an entry with a "dir" text is treated as
// an ordinary backup even if "absent" is set.
bool is_no_predecessor(const OrderedJson& backup) {
    if (!backup.is_object()) return false;
    const auto absent = backup.find("absent");
    const auto dir = backup.find("dir");
    return absent != backup.end() && *absent == true && (dir == backup.end() || dir->is_null());
}

// The remaining steps after the swap: any failure there means the folder
// changed but its record did not reach the disk.
template <class Steps>
void after_swap(Steps&& steps) {
    // Nothing is moved back here. The callers have already updated the journal in memory, so it
    // describes the new folder even when this throws.
    try {
        steps();
    } catch (const std::exception&) {
        throw UpdateError("ERR_JOURNAL_WRITE");
    }
}

void refuse_if_running(const PackSwapOptions& options) {
    if (options.wow_running && options.wow_running()) throw UpdateError("ERR_WOW_RUNNING");
}

// After a refused swap: the pack that was moved aside back in its place,
// the staged copy removed. Best effort: the first failure is the one told.
void undo_swap(const StagedFolderSwap& swap, const std::optional<fs::path>& aside, const FolderRenames& renames) {
    try {
        // Moves back only when the pack's place is empty and the moved pack is still there, so
        // nothing that occupies the place is replaced.
        if (aside && !entry_exists(swap.target()) && entry_exists(*aside)) renames.rename(*aside, swap.target());
    } catch (const std::exception&) {
    }
    // A separate try, so that a failed move back does not keep the staged copy from being removed.
    try {
        swap.abandon(renames);
    } catch (const std::exception&) {
    }
}

// The swap itself: a complete copy of `source` staged in the AddOns folder,
// the current pack (when there is one) moved to the name `aside_name`
// gives, the copy renamed into place. Returns where the current pack went.
// Any failure before the copy is in place puts the previous pack back,
// removes the copy and raises `code`.
std::optional<fs::path> swap_in(const fs::path& addons_dir, const std::string& stamp, const fs::path& source,
                                const PackFileOps& ops, const std::function<fs::path()>& aside_name,
                                const char* code) {
    const FolderRenames& renames = ops.renames;
    const StagedFolderSwap swap(addons_dir / ADDON_DIR_NAME, addons_dir / (std::string(PACK_STAGE_PREFIX) + stamp));
    std::optional<fs::path> aside;
    bool committing = false;
    try {
        const fs::path staged = swap.prepare_staging();
        // The copy is finished before the current pack is touched, so a full disk or an unreadable
        // source fails while the old pack is still in its place.
        copy_folder(ops, source, staged);
        swap.mark_staged();
        // Tests for an entry of any kind, so a file or a link under the pack's name is moved aside
        // as well.
        if (entry_exists(swap.target())) {
            const fs::path name = aside_name();
            renames.rename(swap.target(), name);
            // Set only after the rename succeeded; a failed rename leaves it empty, and undo_swap
            // then has nothing to move back.
            aside = name;
        }
        // Lets the handler tell a late failure from an early one. If prepare_staging failed with
        // an old pack in place, the target would exist and the staged copy would not, which looks
        // just like a finished swap; only this flag shows that commit had not begun.
        committing = true;
        swap.commit(renames);
    } catch (const std::exception&) {
        // The copy reached its place and only the clean-up failed: done.
        if (committing && entry_exists(swap.target()) && !entry_exists(swap.staged())) {
            try {
                swap.abandon(renames);
            } catch (const std::exception&) {
            }
            return aside;
        }
        undo_swap(swap, aside, renames);
        throw UpdateError(code);
    }
    return aside;
}

}  // namespace

fs::path pack_backups_dir(const fs::path& addons_dir) {
    fs::path addons = addons_dir;
    // A path with a trailing separator has no filename, and its parent is the same folder.
    // "Game/AddOns/" becomes "Game/AddOns" here, so the result is "Game/Wayloft_backups" and not a
    // folder inside AddOns.
    if (!addons.has_filename()) addons = addons.parent_path();
    return addons.parent_path() / BACKUP_ROOT_NAME;
}

OrderedJson PackInstallResult::to_json() const {
    return OrderedJson{{"installed", installed.string()},
                       {"backup", backup ? OrderedJson(backup->string()) : OrderedJson(nullptr)},
                       {"dbVersion", db_version}};
}

OrderedJson PackRollbackResult::to_json() const {
    return OrderedJson{{"restored", restored ? OrderedJson(restored->string()) : OrderedJson(nullptr)},
                       {"dbVersion", text_or_null(db_version)},
                       {"newBackup", new_backup ? OrderedJson(new_backup->string()) : OrderedJson(nullptr)}};
}

bool recover_interrupted_pack_swaps(const fs::path& addons_dir, const FolderRenames& renames) {
    if (!real_directory(addons_dir)) return false;
    // The staging folders are collected before any is recovered, because recovery changes the
    // directory being iterated. An iteration error ends the search quietly with what was found so
    // far.
    std::vector<fs::path> areas;
    std::error_code ec;
    for (fs::directory_iterator it(addons_dir, ec), end; !ec && it != end; it.increment(ec))
        if (begins_with(it->path().filename().string(), PACK_STAGE_PREFIX) && real_directory(it->path()))
            areas.push_back(it->path());
    bool repaired = false;
    for (const fs::path& area : areas)
        if (StagedFolderSwap(addons_dir / ADDON_DIR_NAME, area).recover(renames)) repaired = true;
    return repaired;
}

PackInstallResult install_tree(const fs::path& tree, const fs::path& addons_dir, DataSyncState& state,
                               const Json& release, std::string_view provenance, const PackSwapOptions& options) {
    // These four checks come before anything is written, so their errors leave the folders and the
    // journal untouched.
    refuse_if_running(options);
    if (!real_directory(addons_dir)) throw UpdateError("ERR_NO_ADDONS_DIR");
    if (!fs::is_directory(addons_dir / BASE_ADDON_NAME)) throw UpdateError("ERR_NO_WAYLOFT");
    if (!fs::is_regular_file(tree / DATA_LUA_NAME)) throw UpdateError("ERR_BAD_TREE");

    const std::string stamp = stamps::compact_utc(options.now);
    const std::string utc = stamps::iso_utc(options.now);
    const FolderRenames& renames = options.ops.renames;
    const fs::path backups = pack_backups_dir(addons_dir);
    const fs::path target = addons_dir / ADDON_DIR_NAME;

    std::optional<fs::path> aside;
    try {
        // Must come before the swap: a pack that recovery puts back is then seen by swap_in as the
        // current one and is backed up, not journaled as having no predecessor.
        recover_interrupted_pack_swaps(addons_dir, renames);
        fs::create_directories(backups);
    } catch (const std::exception&) {
        throw UpdateError("ERR_INSTALL_SWAP");
    }
    aside = swap_in(
        addons_dir, stamp, tree, options.ops,
        [&] { return free_name(backups, std::string(ADDON_DIR_NAME) + "_" + stamp); }, "ERR_INSTALL_SWAP");

    // Read before the "installed" entry is replaced below, since the backup entry has to carry the
    // version of the pack that was moved aside.
    const std::optional<std::string> previous = state.installed_version();
    const Json& records = member_or_null(release, "records");
    OrderedJson& data = state.data();
    data["backup"] = aside ? backup_entry(*aside, previous, utc) : no_predecessor(utc);
    data["installed"] = OrderedJson{{"dbVersion", member_of(release, "dbVersion")},
                                    {"schemaVersion", member_of(release, "schemaVersion")},
                                    {"recordCount", records.is_array() ? records.size() : 0},
                                    {"contentSha256", content_sha256(release)},
                                    {"installedUtc", utc},
                                    {"provenance", provenance},
                                    {"addonsDir", addons_dir.string()}};
    const Json& version = member_or_null(release, "dbVersion");
    // A "dbVersion" that is not a text gives an empty string in the result and no version in the
    // event.
    PackInstallResult result{target, aside, version.is_string() ? version.get<std::string>() : std::string()};
    state.event("install", version.is_string() ? std::optional<std::string>(result.db_version) : std::nullopt,
                provenance, options.now);

    after_swap([&] {
        // Must precede the next write, which overwrites the installed copy: the old content moves
        // to the backup copy first. With no installed copy to read, the backup copy is deleted, so
        // it does not describe some older pack.
        put_copy(options.ops, options.backup_copy, read_release_copy(options.installed_copy));
        write_release_copy(options.installed_copy, release, options.ops.copy_writes);
        // Saved last, so the journal reaches the disk only after both release copies are written.
        state.save();
    });
    return result;
}

// A rollback can itself be rolled back, because the pack it replaces becomes the new backup. With
// version 2 installed and version 1 as backup, one call leaves 1 installed and 2 as backup, and a
// second call restores 2.
PackRollbackResult rollback(const fs::path& addons_dir, DataSyncState& state, const PackSwapOptions& options) {
    refuse_if_running(options);
    if (!real_directory(addons_dir)) throw UpdateError("ERR_NO_ADDONS_DIR");

    const std::string stamp = stamps::compact_utc(options.now);
    const std::string utc = stamps::iso_utc(options.now);
    const FolderRenames& renames = options.ops.renames;
    const fs::path backups = pack_backups_dir(addons_dir);
    const fs::path target = addons_dir / ADDON_DIR_NAME;
    const std::optional<std::string> installed_version = state.installed_version();
    // A copy, not a reference, because data["backup"] is given a new value further down.
    const OrderedJson journal_backup = state.data()["backup"];
    OrderedJson& data = state.data();

    try {
        recover_interrupted_pack_swaps(addons_dir, renames);
    } catch (const std::exception&) {
        throw UpdateError("ERR_ROLLBACK_SWAP");
    }
    const auto aside_name = [&] { return free_name(backups, std::string(ADDON_DIR_NAME) + "_replaced-" + stamp); };

    // Undoing a first install: the pack is moved to the backups folder and not deleted, and the
    // journal then names it as the backup, so the next rollback can bring it back.
    if (is_no_predecessor(journal_backup)) {
        if (!entry_exists(target)) throw UpdateError("ERR_NO_PACK");
        fs::path aside;
        try {
            fs::create_directories(backups);
            aside = aside_name();
            renames.rename(target, aside);
        } catch (const std::exception&) {
            throw UpdateError("ERR_ROLLBACK_SWAP");
        }
        data["backup"] = backup_entry(aside, installed_version, utc);
        data["installed"] = nullptr;
        state.event("rollback", std::nullopt, "pack removed", options.now);
        after_swap([&] {
            // The installed copy is saved as the backup copy before it is removed; in the other
            // order its content would be lost.
            put_copy(options.ops, options.backup_copy, read_release_copy(options.installed_copy));
            remove_copy(options.ops, options.installed_copy);
            state.save();
        });
        return PackRollbackResult{std::nullopt, std::nullopt, aside};
    }

    // The journal's backup: a real folder of the pack's backup names,
    // directly in the backups folder beside this AddOns folder.
    fs::path source;
    {
        const auto dir = journal_backup.is_object() ? journal_backup.find("dir") : journal_backup.end();
        if (!journal_backup.is_object() || dir == journal_backup.end() || !dir->is_string())
            throw UpdateError("ERR_NO_BACKUP");
        source = fs::path(dir->get<std::string>());
        const std::string name = source.filename().string();
        std::error_code ec;
        // Compares the folders on disk and not their spelling, so a differently written path to
        // the same backups folder is accepted. A failed comparison counts as a different folder.
        const bool beside = real_directory(backups) && fs::equivalent(source.parent_path(), backups, ec) && !ec;
        // The prefix fits both kinds of backup name, the one from an install and the "_replaced-"
        // one from a rollback.
        if (name.empty() || name[0] == '.' || !begins_with(name, ADDON_DIR_NAME) || !real_directory(source) || !beside)
            throw UpdateError("ERR_NO_BACKUP");
    }

    std::optional<Json> pack_manifest;
    if (auto text = try_read_file(source / PACK_MANIFEST_NAME)) {
        pack_manifest = read_json_bounded(*text);
        // A manifest that is no object is dropped, and the fields taken from it below become null;
        // the restore itself still goes ahead.
        if (pack_manifest && !pack_manifest->is_object()) pack_manifest.reset();
    }

    std::optional<fs::path> aside;
    try {
        fs::create_directories(backups);
    } catch (const std::exception&) {
        throw UpdateError("ERR_ROLLBACK_SWAP");
    }
    // The backup is copied, not moved, so its folder stays in the backups folder after the
    // restore.
    aside = swap_in(addons_dir, stamp, source, options.ops, aside_name, "ERR_ROLLBACK_SWAP");

    OrderedJson version = member_of(pack_manifest, "dbVersion");
    // The restored folder's own manifest comes first and the journal is the fallback. With no text
    // in either, the version is null and the pack is still restored.
    if (!version.is_string()) {
        const auto it = journal_backup.find("dbVersion");
        version = it != journal_backup.end() && it->is_string() ? *it : OrderedJson(nullptr);
    }
    const std::optional<std::string> restored_version =
        version.is_string() ? std::optional<std::string>(version.get<std::string>()) : std::nullopt;
    // If no pack was in place before the restore, this records no predecessor, and the next
    // rollback removes the restored pack again.
    data["backup"] = aside ? backup_entry(*aside, installed_version, utc) : no_predecessor(utc);
    data["installed"] = OrderedJson{{"dbVersion", version},
                                    {"schemaVersion", member_of(pack_manifest, "schemaVersion")},
                                    {"recordCount", member_of(pack_manifest, "recordCount")},
                                    {"contentSha256", member_of(pack_manifest, "contentSha256")},
                                    {"installedUtc", utc},
                                    {"provenance", PROVENANCE_ROLLBACK},
                                    {"addonsDir", addons_dir.string()}};
    state.event("rollback", restored_version, "restored " + source.filename().string(), options.now);

    after_swap([&] {
        // Held in memory because the two copies trade places: the next line overwrites or deletes
        // the installed copy, whose old content then goes into the backup copy.
        const std::optional<Json> previous_installed = read_release_copy(options.installed_copy);
        put_copy(options.ops, options.installed_copy, read_release_copy(options.backup_copy));
        put_copy(options.ops, options.backup_copy, previous_installed);
        state.save();
    });
    return PackRollbackResult{target, restored_version, aside};
}

}  // namespace helmdeck
