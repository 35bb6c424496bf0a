#pragma once
// Read-only access to the game client's archive storage: ".build.info" in
// the client folder and, in its "Data" folder, the build configuration, the
// local index files and the archives. A file is found by its file data id
// (through the root manifest) or by its virtual file system path; its
// content key gives encoding keys, each naming a BLTE block in an archive.
// Nothing is ever written into the client folder; every refusal is a
// CascError.
//
// One object is used by one thread at a time; the encoding map, the root
// manifest and the manifest keys are built on first use and kept.

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "helmdeck/archive/blte.hpp"
#include "helmdeck/archive/casc_config.hpp"
#include "helmdeck/archive/casc_index.hpp"
#include "helmdeck/archive/encoding_table.hpp"
#include "helmdeck/archive/root_manifest.hpp"
#include "helmdeck/archive/tvfs_listing.hpp"

namespace helmdeck {

inline constexpr const char* DEFAULT_CASC_PRODUCT = "wow_classic_beta";

class CascArchive {
public:
    // Loads the index files of "Data/data" and "Data/<product>" (each when
    // it is a folder), then the build info and the build configuration.
    explicit CascArchive(std::filesystem::path wow_dir, std::string product = DEFAULT_CASC_PRODUCT,
                         BlteLimits limits = {});

    const std::filesystem::path& wow_dir() const { return wow_dir_; }
    const std::filesystem::path& pool() const { return pool_; }  // the "Data" folder
    const std::string& product() const { return product_; }
    const BuildInfoRow& build_info() const { return build_info_; }
    const BuildConfig& config() const { return config_; }
    IndexMap& idx() { return idx_; }
    const IndexMap& idx() const { return idx_; }

    // The still-encoded BLTE block of an encoding key, and its decoded bytes.
    std::string fetch_ekey(std::string_view ekey) const;
    std::string read_ekey(std::string_view ekey) const;

    std::string ckey_to_ekey(std::string_view ckey);
    std::vector<std::string> ckey_ekeys(std::string_view ckey);
    std::string read_ckey(std::string_view ckey);

    // Whether the local storage holds a block of that encoding key.
    bool has_ekey(std::string_view ekey) const { return idx_.contains(ekey); }

    // File data id -> content key for every id of the root manifest, or only
    // for the ids in `wanted`.
    std::map<FileDataId, std::string> root_fdids(const std::set<FileDataId>* wanted = nullptr);

    // Path -> 9-byte encoding key of the file's first span.
    std::map<std::string, std::string> list_vfs_paths(std::vector<std::string>& log);

private:
    std::filesystem::path wow_dir_;
    std::filesystem::path pool_;
    std::string product_;
    BlteLimits limits_;
    IndexMap idx_;
    BuildInfoRow build_info_;
    BuildConfig config_;
    std::unique_ptr<EncodingTable> encoding_;
    std::optional<std::string> root_bytes_;

    const EncodingTable& encoding();
    const std::vector<std::string>& config_values(const std::string& key, const std::string& missing) const;
};

// The first of the candidate client folders that holds a ".build.info"
// file. The default candidates are the configured game folder (when given)
// followed by "H:/World of Warcraft", "C:/World of Warcraft" and
// "D:/World of Warcraft".
std::optional<std::filesystem::path> find_client(const std::optional<std::filesystem::path>& configured = std::nullopt);
std::optional<std::filesystem::path> find_client_among(const std::vector<std::filesystem::path>& candidates);
std::vector<std::filesystem::path> default_client_candidates(const std::optional<std::filesystem::path>& configured);

}  // namespace helmdeck
