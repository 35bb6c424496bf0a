/*
 * Replaces a folder by a staged one, through one atomic exchange or through two renames. A caller
 * runs prepare_staging, fills the folder, calls mark_staged and then commit; recover and abandon
 * clean up when that sequence was cut short. All state between the steps lies on disk in the area,
 * so a later process can read from it how far a swap got. The area must be on the target's file
 * system, since a rename cannot cross from one to another.
 */
#include "helmdeck/platform/folder_swap.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#ifdef __linux__
#include <fcntl.h>  // AT_FDCWD; renameat2 itself is in <cstdio>
#endif

#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/file_io.hpp"

namespace fs = std::filesystem;

namespace helmdeck {
namespace {

void remove_all_of(const fs::path& p) {
    std::error_code ec;
    // A path that does not exist is no error here, so callers need not check first.
    fs::remove_all(p, ec);
    if (ec) throw IoError("cannot remove " + p.string() + ": " + ec.message());
}

bool entry_exists(const fs::path& p) {
    std::error_code ec;
    // Looks at the entry itself without following links, so a dangling symbolic link still counts
    // as occupying the place.
    return fs::exists(fs::symlink_status(p, ec));
}

}  // namespace

void FolderRenames::rename(const fs::path& from, const fs::path& to) const {
    if (before_rename) before_rename("rename", from, to);
    std::error_code ec;
    fs::rename(from, to, ec);
    if (ec) throw IoError("cannot rename " + from.string() + " to " + to.string() + ": " + ec.message());
}

bool FolderRenames::try_exchange(const fs::path& a, const fs::path& b) const {
    if (!exchange) return false;
#if defined(__linux__) && defined(RENAME_EXCHANGE)
    if (before_rename) before_rename("exchange", a, b);
    if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) return true;
    // Saved at once, because later calls may overwrite errno before the message is built.
    const int error = errno;
    // No exchange in this kernel or file system: the caller falls back.
    if (error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP) return false;
    throw IoError("cannot exchange " + a.string() + " and " + b.string() + ": " + std::strerror(error));
#else
    (void)a;
    (void)b;
    return false;
#endif
}

StagedFolderSwap::StagedFolderSwap(fs::path target, fs::path area) : target_(std::move(target)), area_(std::move(area)) {}

fs::path StagedFolderSwap::staged() const { return area_ / "new" / target_.filename(); }

fs::path StagedFolderSwap::prepare_staging() const {
    // Clears what an earlier attempt left, so old files cannot mix with the new folder.
    remove_all_of(staged());
    fs::create_directories(staged().parent_path());
    return staged();
}

void StagedFolderSwap::mark_staged() const { write_file_atomic(marker(), "staged\n"); }

void StagedFolderSwap::commit(const FolderRenames& renames) const {
    std::error_code ec;
    // With no folder at the target there is nothing to move out, and the single rename below
    // completes the swap.
    if (fs::is_directory(target_, ec)) {
        if (renames.try_exchange(staged(), target_)) {
            // The staged place now holds the previous folder: no longer a
            // complete new one that a recovery could move in.
            fs::remove(marker(), ec);
            remove_all_of(area_);
            return;
        }
        // From here until the rename of the staged folder the target is missing; this is the gap
        // that recover repairs.
        renames.rename(target_, old());
    }
    fs::create_directories(target_.parent_path());
    renames.rename(staged(), target_);
    remove_all_of(area_);
}

bool StagedFolderSwap::recover(const FolderRenames& renames) const {
    std::error_code ec;
    if (!fs::exists(area_, ec)) return false;
    bool repaired = false;
    // A target that exists is left alone: the swap either had not begun or had already put a whole
    // folder there, and only the area remains to be removed.
    if (!entry_exists(target_)) {
        // The marker is what tells a finished folder from a half-built one. If the process died
        // between the two renames, marker and staged folder are both there and the new folder
        // moves in; without the marker the old one goes back.
        if (fs::exists(marker(), ec) && fs::is_directory(staged(), ec)) {
            renames.rename(staged(), target_);  // finish the swap
            repaired = true;
        } else if (fs::is_directory(old(), ec)) {
            renames.rename(old(), target_);  // undo it
            repaired = true;
        }
    }
    remove_all_of(area_);
    return repaired;
}

void StagedFolderSwap::abandon(const FolderRenames& renames) const {
    std::error_code ec;
    // Unlike recover, this never moves the staged folder in, even when it is marked complete.
    if (!entry_exists(target_) && fs::is_directory(old(), ec)) renames.rename(old(), target_);
    remove_all_of(area_);
}

}  // namespace helmdeck
