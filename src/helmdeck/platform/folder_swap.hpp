#pragma once
// Putting a complete new folder in the place of an old one so that the place
// holds the old or the new folder, whole, at every instant; and, where the
// platform cannot promise that, repairing an interrupted swap afterwards.
//
// Where the platform exchanges two folders atomically (Linux renameat2 with
// RENAME_EXCHANGE) the swap is that one step. Elsewhere (Windows, or a file
// system without the exchange) it is two renames, old out and new in; a
// process killed between them leaves the place empty, and recover() - run
// by every install entry point and at program start - finishes or undoes it.

#include <filesystem>
#include <functional>
#include <string_view>

namespace helmdeck {

// The renames of folder swaps, with their test seams.
struct FolderRenames {
    // Use the platform's atomic exchange where there is one; false forces
    // the two-rename swap.
    bool exchange = true;
    // Called on entry to every rename and exchange ("exchange", "rename"):
    // a seam for fault tests, which may end the process there.
    std::function<void(std::string_view kind, const std::filesystem::path& from, const std::filesystem::path& to)>
        before_rename;

    // Renames a file or folder; IoError when the file system refuses.
    void rename(const std::filesystem::path& from, const std::filesystem::path& to) const;
    // Exchanges two existing folders in one step. False, with nothing
    // changed, when exchanges are off or the platform or file system has
    // none; IoError for any other refusal.
    bool try_exchange(const std::filesystem::path& a, const std::filesystem::path& b) const;
};

// One swap of `target` staged in the work folder `area`:
//   <area>/new/<target's name>   the new folder, built by the caller
//   <area>/staged.ok             written once the new folder is complete
//   <area>/old                   the previous folder while it is swapped out
// The area may hold other files of the caller; it is removed as a whole.
class StagedFolderSwap {
public:
    StagedFolderSwap(std::filesystem::path target, std::filesystem::path area);

    const std::filesystem::path& target() const { return target_; }
    const std::filesystem::path& area() const { return area_; }
    // Where the caller builds the new folder (created empty, parents too).
    std::filesystem::path prepare_staging() const;
    std::filesystem::path staged() const;
    // Records that the staged folder is complete.
    void mark_staged() const;
    // Puts the staged folder in the target's place and removes the area
    // with the previous folder in it (callers keep a copy first when they
    // need one).
    void commit(const FolderRenames& renames) const;
    // Finishes (a complete staged folder) or undoes (the old folder back) a
    // swap interrupted while the target was missing, then removes the area.
    // True when the target was put back.
    bool recover(const FolderRenames& renames = {}) const;
    // After a refused swap: the old folder back when it was moved out, then
    // the area removed.
    void abandon(const FolderRenames& renames = {}) const;

private:
    std::filesystem::path marker() const { return area_ / "staged.ok"; }
    std::filesystem::path old() const { return area_ / "old"; }

    std::filesystem::path target_;
    std::filesystem::path area_;
};

}  // namespace helmdeck
