#pragma once
// The file behind one workspace store: a UTF-8 JSON object tagged with a
// `kind`. Every store (corrections, profiles, routes...) reads and writes
// through this one rule so that nothing the user had is ever destroyed:
//
// - no file: empty (load() gives nothing);
// - a file that cannot be read or is not valid JSON: moved aside at once
//   under a unique "<name>.corrupt.json" (never replacing an earlier one),
//   and the store starts empty;
// - valid JSON that is not an object or carries another kind: reads as
//   empty and stays in place, but is moved aside the same way before the
//   first save writes over it;
// - when such a move fails, the save refuses with StoreFileError instead of
//   overwriting the user's file.
// Saves are atomic (temporary sibling, then rename).

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

HELMDECK_ERROR_TYPE(StoreFileError, HelmdeckError);

class JsonStoreFile {
public:
    // Renames `from` to `to`; false when the file system refuses. A seam
    // for tests; the default is std::filesystem::rename.
    using MoveFunction = std::function<bool(const std::filesystem::path& from, const std::filesystem::path& to)>;

    // `kind` empty: any object is accepted.
    JsonStoreFile(std::filesystem::path file, std::string kind, MoveFunction move = {});

    // The stored document when the file holds an object of this kind.
    std::optional<OrderedJson> load();

    // Writes the document whole. Pretty form with indent 2, non-ASCII kept,
    // and a trailing line feed unless `trailing_newline` is false.
    void save(const OrderedJson& document, bool trailing_newline = true);

    // Treats the document that the last load() gave as foreign (a store
    // whose own checks find it malformed): it stays in place and is moved
    // aside before the next save, as a foreign-kind file is.
    void reject_loaded() { pending_move_aside_ = true; }

    // Writes exactly these bytes (for stores with a form of their own),
    // through the atomic writer with these options.
    void save_text(const std::string& text, const AtomicWriteOptions& options = {});

    const std::filesystem::path& file() const { return file_; }

    // Where the last moved-aside file went (empty when nothing was moved).
    const std::filesystem::path& moved_aside_to() const { return moved_aside_to_; }

private:
    bool move_aside();

    std::filesystem::path file_;
    std::string kind_;
    MoveFunction move_;
    bool pending_move_aside_ = false;
    std::filesystem::path moved_aside_to_;
};

// "<stem>.corrupt.json" beside the file, or "<stem>.corrupt.1.json",
// ".corrupt.2.json"... when that name is taken.
std::filesystem::path corrupt_sibling(const std::filesystem::path& file);

}  // namespace helmdeck
