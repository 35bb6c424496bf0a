#pragma once
// The patch-protected cells of a route bundle: for every route whose JSON
// text carries patch tags, its cell and those tags (a later route of the
// same cell replaces an earlier one). Read from a file as a stream, and
// cached by the file's path, size and modification time so that the edit
// sessions of the window never read the bundle twice.

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "helmdeck/routebundle/route_cell.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

using PatchCells = std::map<RouteCell, std::set<std::string>>;

// The tags of one route: searched in its text as the file holds it when
// that text has no escapes (the same as the decoded text for this search),
// else in its JSON text written again.
std::set<std::string> route_patch_tags(const OrderedJson& route, std::string_view raw = {});

PatchCells patch_cells(const OrderedJson& bundle);
PatchCells patch_cells_of_file(const std::filesystem::path& bundle);

// The cache: one entry, the newest file asked for.
class PatchCellCache {
public:
    // The cells of the file, read again when its stamp changed. Read
    // failures reach the caller.
    std::shared_ptr<const PatchCells> cells(const std::filesystem::path& bundle);

private:
    std::mutex mutex_;
    std::filesystem::path path_;
    FileStamp stamp_;
    std::shared_ptr<const PatchCells> cells_;
};

}  // namespace helmdeck
