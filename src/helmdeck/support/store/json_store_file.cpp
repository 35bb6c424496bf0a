/*
 * Loads and saves one JSON document without writing over a file that loading could not use.
 * Loading returns the document, or else moves the file aside or sets a pending flag; saving
 * settles that flag before it writes. Call load() before the first save, because only loading (or
 * an explicit rejection) notices foreign content.
 */
#include "helmdeck/support/store/json_store_file.hpp"
#include "helmdeck/support/json/ordered_json_reader.hpp"

#include <system_error>

#include "helmdeck/support/file_io.hpp"

namespace fs = std::filesystem;

namespace helmdeck {

fs::path corrupt_sibling(const fs::path& file) {
    const fs::path dir = file.parent_path();
    const std::string stem = file.stem().string();
    std::error_code ec;
    fs::path candidate = dir / (stem + ".corrupt.json");
    // exists() follows links and reports a dangling one as absent, so links are tested too;
    // otherwise the rename could replace one.
    for (int n = 1; fs::exists(candidate, ec) || fs::is_symlink(candidate, ec); ++n)
        candidate = dir / (stem + ".corrupt." + std::to_string(n) + ".json");
    return candidate;
}

JsonStoreFile::JsonStoreFile(fs::path file, std::string kind, MoveFunction move)
    : file_(std::move(file)), kind_(std::move(kind)), move_(std::move(move)) {
    if (!move_) {
        move_ = [](const fs::path& from, const fs::path& to) {
            std::error_code ec;
            fs::rename(from, to, ec);
            return !ec;
        };
    }
}

bool JsonStoreFile::move_aside() {
    std::error_code ec;
    // Nothing to move counts as success, so a save after the file has vanished goes ahead.
    if (!fs::exists(file_, ec)) return true;
    const fs::path target = corrupt_sibling(file_);
    if (!move_(file_, target)) return false;
    moved_aside_to_ = target;
    return true;
}

std::optional<OrderedJson> JsonStoreFile::load() {
    pending_move_aside_ = false;
    std::error_code ec;
    if (!fs::exists(file_, ec)) return std::nullopt;
    std::optional<std::string> text = try_read_file(file_);
    OrderedJson doc;
    bool readable = text.has_value();
    if (readable) {
        doc = parse_ordered_json_or_discarded(*text);
        readable = !doc.is_discarded();
    }
    if (!readable) {
        // A failed move is remembered, so the next save tries it again before writing.
        if (!move_aside()) pending_move_aside_ = true;
        return std::nullopt;
    }
    // contains() comes first because operator[] on a missing key would insert it into the
    // document.
    const bool own_kind = doc.is_object() && (kind_.empty() || (doc.contains("kind") && doc["kind"] == kind_));
    if (!own_kind) {
        pending_move_aside_ = true;
        return std::nullopt;
    }
    return doc;
}

void JsonStoreFile::save_text(const std::string& text, const AtomicWriteOptions& options) {
    if (pending_move_aside_) {
        if (!move_aside())
            throw StoreFileError("cannot move " + file_.string() + " aside; refusing to write over it");
        // Cleared only after the move succeeded, so later saves keep refusing while it fails.
        pending_move_aside_ = false;
    }
    write_file_atomic(file_, text, options);
}

void JsonStoreFile::save(const OrderedJson& document, bool trailing_newline) {
    std::string text = pretty_json(document, 2, false);
    if (trailing_newline) text.push_back('\n');
    save_text(text);
}

}  // namespace helmdeck
