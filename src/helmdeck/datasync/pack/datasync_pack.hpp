#pragma once
// The overlay addon "Wayloft_DataSync" that carries a release of the shared
// quest database into the game: its table of contents (depending on the
// route addon "Wayloft"), "Data.lua" (literal tables and one fixed call of
// the route addon's bridge `WayloftGuides.RegisterDataSync`, made only when
// the route addon offers it) and the pack manifest. Everything is built in
// memory first, so a record that cannot be written stops the build before
// any file exists; the same release always gives the same bytes.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

inline constexpr std::string_view ADDON_DIR_NAME = "Wayloft_DataSync";
inline constexpr std::string_view TOC_NAME = "Wayloft_DataSync.toc";
inline constexpr std::string_view DATA_LUA_NAME = "Data.lua";
inline constexpr std::string_view PACK_MANIFEST_NAME = "manifest.json";
inline constexpr std::string_view PACK_MANIFEST_KIND = "WAYLOFT_DATASYNC_PACK";
// Below the workspace: where a pack is staged for inspection.
inline constexpr std::string_view EXPORT_DIR = "exports";

inline constexpr std::string_view PROVENANCE_PUBLISHED = "PUBLISHED";
inline constexpr std::string_view PROVENANCE_LOCAL = "LOCAL_USER_CORRECTIONS";
inline constexpr std::string_view PROVENANCE_ROLLBACK = "ROLLBACK";

// "Wayloft Helmdeck " and the program's version.
std::string pack_generator(std::string_view app_version);

// The nine members of the pack manifest with the same values, except that
// a missing `generatedUtc` is the empty text. The release's `dbVersion`
// must be text (LuaSerializationError otherwise).
Json pack_meta(const Json& release, std::string_view provenance, std::string_view app_version);

// The compact overlay of one record as written into "Data.lua": absent
// facts stay absent. LuaSerializationError for a boolean, text or
// non-finite value where a number belongs, or a value of another kind.
Json pack_quest(const Json& record);

// The text of "Data.lua" (18 lines, line feeds, one at the end).
std::string emit_data_lua(const Json& release, std::string_view provenance, std::string_view app_version);

// The eight lines of "Wayloft_DataSync.toc".
std::string toc_text(std::string_view db_version);

// The pack manifest: two-space indentation, non-ASCII kept, a final line feed.
std::string pack_manifest_text(const Json& release, std::string_view provenance, std::string_view app_version);

// File name -> text of the three files.
using PackTree = std::map<std::string, std::string>;

PackTree build_tree(const Json& release, std::string_view app_version,
                    std::string_view provenance = PROVENANCE_PUBLISHED);

// Creates the folder with its parents and writes each file atomically.
void write_tree(const PackTree& tree, const std::filesystem::path& folder);

// Writes the tree to "Wayloft_DataSync" in the export folder (for
// inspection) and returns that folder.
std::filesystem::path stage_pack(const Json& release, const std::filesystem::path& export_dir,
                                 std::string_view app_version, std::string_view provenance = PROVENANCE_PUBLISHED);

// The same tree as a deflated ZIP, entries "Wayloft_DataSync/<file>",
// written beside the path and moved over it when complete; returns the path.
std::filesystem::path zip_pack(const Json& release, const std::filesystem::path& zip_path,
                               std::string_view app_version, std::string_view provenance = PROVENANCE_PUBLISHED);

}  // namespace helmdeck
