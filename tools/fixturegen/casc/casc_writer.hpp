#pragma once
// Writes archive storage in the client's layout from our own content: the
// byte-level structures (BLTE blocks in every chunk mode, index files, the
// encoding file, the root manifest, TVFS manifests) and a Storage that puts
// them together into a client folder. Used by `fixturegen casc` and by the
// reader's tests.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fixturegen::casc {

// The first 16 bytes of the SHA-256 of the data: our content and encoding keys.
std::string key16(std::string_view data);

enum class Blte {
    single_plain,  // header size 0, one "N" chunk
    single_zlib,   // header size 0, one "Z" chunk
    chunked,       // a chunk table: "N", "Z" and "N" chunks
    nested,        // one "F" chunk holding a chunked block
    encrypted,     // one "E" chunk: the reader refuses it
};
const char* blte_name(Blte mode);

std::string blte_encode(std::string_view content, Blte mode);

// One archive block: the 30-byte block header (reversed key, size, flags,
// checksums) and the BLTE bytes.
std::string archive_block(std::string_view ekey, std::string_view blte);

struct IndexRecord {
    std::string ekey;  // at least 9 bytes
    std::uint32_t archive = 0;
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
};
// A 40-byte header followed by 18-byte entries.
std::string index_file(const std::vector<IndexRecord>& records);

// Content key -> encoding keys, written into content-key pages of
// `page_kib` KiB (sorted by content key).
std::string encoding_file(const std::vector<std::pair<std::string, std::vector<std::string>>>& entries,
                          unsigned page_kib = 4);

struct RootBlock {
    std::vector<std::pair<std::int64_t, std::string>> files;  // ascending file data id, content key
    bool name_hashes = true;
};
// "TSFM" version 2. Blocks without name hashes carry the 0x10000000 flag;
// the named count is lowered so that the flag is honoured.
std::string root_manifest(const std::vector<RootBlock>& blocks);
// The same with explicit deltas per block (for tests of the id arithmetic).
std::string root_manifest_raw(const std::vector<std::pair<std::vector<std::int32_t>, std::vector<std::string>>>& blocks,
                              std::uint32_t version = 2, std::uint32_t header_size = 24);

// A TVFS manifest: each path (folders separated by "/") with the 9-byte
// encoding key of its only span.
std::string tvfs_manifest(const std::vector<std::pair<std::string, std::string>>& files);

struct Form {
    std::string folder = "data";  // index folder inside "Data"
    Blte mode = Blte::single_zlib;
    bool held = true;             // false: listed in the encoding file, absent from the indices
    std::uint32_t archive = 0;
    bool archive_in_data = false; // the archive file lies in "Data/data" instead of the index's folder
    bool size_in_header = false;  // the index gives size 0; the block header holds it
};

struct StoredFile {
    std::string ckey;
    std::vector<std::string> ekeys;
    std::string content;
    std::vector<Form> forms;
};

class Storage {
public:
    Storage(std::string product, std::string version);

    // Adds content in the given forms; returns its content key.
    std::string add(std::string_view content, const std::vector<Form>& forms);
    void map_fdid(std::int64_t fdid, const std::string& ckey) { root_[fdid] = ckey; }
    void map_path(const std::string& path, const std::string& ckey) { vfs_.emplace_back(path, ckey); }
    // Paths listed in a nested manifest below `mount`.
    void map_nested_path(const std::string& path, const std::string& ckey) { nested_vfs_.emplace_back(path, ckey); }

    const std::map<std::string, StoredFile>& files() const { return files_; }
    const std::map<std::int64_t, std::string>& root() const { return root_; }

    // Writes ".build.info" and "Data" into the client folder; returns the build key.
    std::string write(const std::filesystem::path& wow_dir, const std::string& nested_mount = "nested") const;

private:
    std::string product_, version_;
    std::map<std::string, StoredFile> files_;
    std::map<std::int64_t, std::string> root_;
    std::vector<std::pair<std::string, std::string>> vfs_, nested_vfs_;
};

}  // namespace fixturegen::casc
