/*
 * The constructor loads the indices, picks the product's build row and parses the build
 * configuration that row points to. A read by content key then takes one path: the encoding table
 * gives an encoding key, the index gives folder, archive, offset and size, and the block is cut
 * out of the archive and decoded. The encoding table and the root manifest are read through parts
 * of that same path on first use, with their keys taken from the configuration.
 */
#include "helmdeck/archive/casc_archive.hpp"

#include <cctype>
#include <cstdio>
#include <fstream>

#include "helmdeck/archive/casc_bytes.hpp"
#include "helmdeck/support/file_io.hpp"

namespace helmdeck {
namespace {

constexpr std::uint32_t kMinBlock = 8;
constexpr std::uint32_t kMaxBlock = 536870912;  // 512 MiB
constexpr std::size_t kBlockHeader = 30;
constexpr std::size_t kBlteSearch = 64;

bool hex_text(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// `size` bytes at `offset` of the file, after checking that they exist.
std::string read_range(const std::filesystem::path& file, std::uint64_t offset, std::uint64_t size,
                       const std::string& what) {
    std::error_code ec;
    const std::uintmax_t length = std::filesystem::file_size(file, ec);
    if (ec) throw IoError("cannot read " + file.string() + ": " + ec.message());
    // The range is checked before the buffer is allocated, so a corrupt size is refused instead of
    // asking for that much memory.
    if (!casc::fits(offset, size, length))
        throw CascError(what + " runs past the end of " + file.filename().string());
    std::ifstream in(file, std::ios::binary);
    if (!in) throw IoError("cannot open " + file.string());
    in.seekg(static_cast<std::streamoff>(offset));
    std::string out(static_cast<std::size_t>(size), '\0');
    in.read(out.data(), static_cast<std::streamsize>(size));
    if (static_cast<std::uint64_t>(in.gcount()) != size) throw IoError("cannot read " + file.string());
    return out;
}

// Pads to at least three digits: 7 gives data.007, 1000 gives data.1000.
std::string archive_name(std::uint32_t number) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "data.%03u", number);
    return buf;
}

}  // namespace

// pool_ is built from the member wow_dir_, as the parameter has been moved from by then; this
// needs wow_dir_ declared before pool_.
CascArchive::CascArchive(std::filesystem::path wow_dir, std::string product, BlteLimits limits)
    : wow_dir_(std::move(wow_dir)), pool_(wow_dir_ / "Data"), product_(std::move(product)), limits_(limits) {
    std::size_t entries = 0;
    // The index keeps the first entry it sees for a key, so this folder wins over the product
    // folder when both list it.
    entries += idx_.load_dir(pool_ / "data");
    // The product names a folder of "Data"; a name that is not a plain folder
    // name is never looked up.
    if (!product_.empty() && product_.find_first_of("/\\") == std::string::npos && product_ != "." && product_ != "..")
        entries += idx_.load_dir(pool_ / product_);
    if (entries == 0) throw CascError("no CASC indices under " + pool_.string());

    const std::filesystem::path info_file = wow_dir_ / ".build.info";
    std::error_code ec;
    if (!std::filesystem::exists(info_file, ec)) throw CascError(info_file.string() + " missing");
    auto row = parse_build_info(read_text_replacing(info_file), product_);
    if (!row) throw CascError("product " + product_ + " not in .build.info");
    build_info_ = std::move(*row);
    const auto key = build_info_.find("Build Key");
    if (key == build_info_.end()) throw CascError("no Build Key in .build.info");
    // The key becomes a path below "Data/config"; only hex digits can name a file there.
    const std::filesystem::path config_file = build_config_path(pool_, key->second);
    // The hex test comes first, so a key with other characters is never looked up on disk;
    // building the path above touches no file.
    if (!hex_text(key->second) || !std::filesystem::is_regular_file(config_file, ec))
        throw CascError("build config " + key->second + " missing");
    config_ = parse_build_config(read_text_replacing(config_file));
}

std::string CascArchive::fetch_ekey(std::string_view ekey) const {
    const IndexEntry& entry = idx_.lookup(ekey);
    std::filesystem::path file = pool_ / entry.folder / archive_name(entry.archive);
    std::error_code ec;
    // When the archive is not in the folder of its index, the one with the same number in
    // Data/data is tried; if that is missing too, read_range throws IoError.
    if (!std::filesystem::exists(file, ec)) file = pool_ / "data" / archive_name(entry.archive);
    std::uint64_t size = entry.size;
    // An index size outside the bounds is replaced by the one in the block's own header;
    // read_range still holds the result against the file's length.
    if (size < kMinBlock || size > kMaxBlock) {
        const std::string header = read_range(file, entry.offset, kBlockHeader, "block header of ekey " + casc::to_hex(ekey));
        size = casc::le32(header, 16, "block header");
    }
    const std::string block = read_range(file, entry.offset, size, "block of ekey " + casc::to_hex(ekey));
    // The magic is searched for in the first 64 bytes only, so it has to begin at byte 60 or
    // earlier; whatever precedes it is dropped.
    const std::size_t at = std::string_view(block).substr(0, kBlteSearch).find("BLTE");
    if (at == std::string_view::npos) throw CascError("no BLTE at ekey " + casc::to_hex(ekey));
    return block.substr(at);
}

std::string CascArchive::read_ekey(std::string_view ekey) const { return decode_blte(fetch_ekey(ekey), limits_); }

// A key with an empty value list counts as missing, so callers can take front() or back() without
// checking.
const std::vector<std::string>& CascArchive::config_values(const std::string& key, const std::string& missing) const {
    const auto it = config_.find(key);
    if (it == config_.end() || it->second.empty()) throw CascError(missing);
    return it->second;
}

const EncodingTable& CascArchive::encoding() {
    if (!encoding_) {
        const auto& values = config_values("encoding", "no encoding key in build config");
        // The last value is an encoding key and is read directly; going through read_ckey would
        // call encoding() again before the table exists. If reading throws, encoding_ stays empty
        // and the next call tries again.
        encoding_ = std::make_unique<EncodingTable>(read_ekey(casc::from_hex(values.back())));
    }
    return *encoding_;
}

std::string CascArchive::ckey_to_ekey(std::string_view ckey) { return encoding().first_ekey(ckey); }

std::vector<std::string> CascArchive::ckey_ekeys(std::string_view ckey) { return encoding().ekeys(ckey); }

std::string CascArchive::read_ckey(std::string_view ckey) { return read_ekey(ckey_to_ekey(ckey)); }

std::map<FileDataId, std::string> CascArchive::root_fdids(const std::set<FileDataId>* wanted) {
    if (!root_bytes_) {
        const auto& values = config_values("root", "no root key in build config");
        // Here the first value is a content key, so this loads the encoding table when needed. The
        // decoded bytes are kept but parsed anew on each call, since wanted can differ.
        root_bytes_ = read_ckey(casc::from_hex(values.front()));
    }
    return parse_root_manifest(*root_bytes_, wanted);
}

std::map<std::string, std::string> CascArchive::list_vfs_paths(std::vector<std::string>& log) {
    TvfsSource source;
    source.read = [this](std::string_view ekey) { return read_ekey(ekey); };
    const auto& root = config_values("vfs-root", "no vfs-root key in build config");
    // Keys are cut to the length the index is searched by, so the read callback still finds blocks
    // with them.
    source.root_key = casc::from_hex(root.back()).substr(0, EKEY_PREFIX);
    source.manifest_keys.insert(source.root_key);
    for (const auto& [key, values] : config_) {
        if (key.size() <= 4 || key.compare(0, 4, "vfs-") != 0 || values.empty()) continue;
        // Only digits may follow the prefix: vfs-12 passes, vfs-root and vfs-1-size do not.
        if (key.find_first_not_of("0123456789", 4) != std::string::npos) continue;
        source.manifest_keys.insert(casc::from_hex(values.back()).substr(0, EKEY_PREFIX));
    }
    TvfsListing listing = list_tvfs(source);
    log.insert(log.end(), listing.log.begin(), listing.log.end());
    return std::move(listing.paths);
}

std::vector<std::filesystem::path> default_client_candidates(const std::optional<std::filesystem::path>& configured) {
    std::vector<std::filesystem::path> out;
    if (configured && !configured->empty()) out.push_back(*configured);
    for (const char* fixed : {"H:/World of Warcraft", "C:/World of Warcraft", "D:/World of Warcraft"})
        out.emplace_back(fixed);
    return out;
}

std::optional<std::filesystem::path> find_client_among(const std::vector<std::filesystem::path>& candidates) {
    for (const auto& folder : candidates) {
        std::error_code ec;
        // With the error code, an absent drive or unreadable folder counts as no match instead of
        // throwing.
        if (std::filesystem::is_regular_file(folder / ".build.info", ec)) return folder;
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> find_client(const std::optional<std::filesystem::path>& configured) {
    return find_client_among(default_client_candidates(configured));
}

}  // namespace helmdeck
