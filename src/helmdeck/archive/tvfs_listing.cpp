/*
 * Walks a tree of TVFS manifests depth first and collects full paths with their 9-byte keys.
 * walk_manifest cuts a manifest into its tables, walk_table reads the path table and recurses into
 * folders, and file_entry resolves a file through the other two tables, going back to
 * walk_manifest when the key names a nested manifest. The listing, the set of walked keys and the
 * depth count span the whole recursion.
 */
#include "helmdeck/archive/tvfs_listing.hpp"

#include "helmdeck/archive/casc_bytes.hpp"
#include "helmdeck/archive/casc_index.hpp"
#include "helmdeck/support/text/utf8.hpp"

namespace helmdeck {
namespace {

constexpr std::size_t kMaxManifests = 801;
// Folders within folders and manifests within manifests together; deeper
// structures are refused so that a crafted manifest cannot exhaust the stack.
constexpr int kMaxDepth = 128;
constexpr std::uint32_t kFolderBit = 0x80000000u;

// The two views point into `bytes`, so a Manifest has to stay where it is while it is walked; it
// is passed by reference for that reason.
struct Manifest {
    std::string bytes;
    std::string_view vfs_table;
    std::string_view cft;
    int offset_width = 1;
};

class Walker {
public:
    explicit Walker(const TvfsSource& source) : source_(source) {}

    TvfsListing run() {
        walk_manifest(source_.root_key, "", 0);
        // Moves the listing out, so a Walker is good for one run.
        return std::move(out_);
    }

private:
    const TvfsSource& source_;
    TvfsListing out_;
    std::set<std::string> walked_;

    void walk_manifest(const std::string& key, const std::string& prefix, int depth) {
        // Keys are recorded before they are read, so manifests that name each other cannot loop.
        // One reached by several paths is expanded only below the first.
        if (walked_.count(key) || walked_.size() >= kMaxManifests) return;
        walked_.insert(key);
        if (depth > kMaxDepth) throw CascError("vfs manifests nested too deeply");
        Manifest m;
        m.bytes = source_.read(key);
        const std::string_view data = m.bytes;
        // A block without the magic adds nothing and is no error; for a nested key, the path
        // itself is already listed.
        if (data.size() < 4 || data.substr(0, 4) != "TVFS") return;
        const std::uint32_t path_offset = casc::be32(data, 12, "vfs header");
        const std::uint32_t path_size = casc::be32(data, 16, "vfs header");
        const std::uint32_t vfs_offset = casc::be32(data, 20, "vfs header");
        const std::uint32_t cft_offset = casc::be32(data, 28, "vfs header");
        const std::uint32_t cft_size = casc::be32(data, 32, "vfs header");
        const std::string_view path_table = casc::slice(data, path_offset, path_size, "vfs path table");
        if (vfs_offset > data.size()) throw CascError("vfs table runs past the end");
        m.vfs_table = data.substr(vfs_offset);
        m.cft = casc::slice(data, cft_offset, cft_size, "vfs content-file table");
        // Offsets into the content-file table are as wide as its size demands: a table of 70,000
        // bytes is above 0xFFFF, so they take 3 bytes.
        m.offset_width = cft_size > 0xFFFFFF ? 4 : cft_size > 0xFFFF ? 3 : cft_size > 0xFF ? 2 : 1;
        walk_table(m, path_table, prefix, depth);
    }

    void walk_table(const Manifest& m, std::string_view table, const std::string& prefix, int depth) {
        if (depth > kMaxDepth) throw CascError("vfs folders nested too deeply");
        std::size_t i = 0;
        while (i < table.size()) {
            const unsigned char b = static_cast<unsigned char>(table[i]);
            if (b == 0) {
                ++i;
                continue;
            }
            // A node marker with no name before it is stepped over together with its four value
            // bytes.
            if (b == 0xFF) {
                i += 5;
                continue;
            }
            const std::string_view raw = casc::slice(table, i + 1, b, "vfs path name");
            const std::string name = utf8::repaired(raw);
            i += 1 + b;
            if (i < table.size() && table[i] == 0) ++i;
            // A name without a node marker after it yields no entry.
            if (i >= table.size() || static_cast<unsigned char>(table[i]) != 0xFF) continue;
            const std::uint32_t value = casc::be32(table, i + 1, "vfs node value");
            i += 5;
            if (value & kFolderBit) {
                const std::uint32_t node = value & ~kFolderBit;
                // The folder's size includes the 4-byte value just read: 4 is an empty folder, and
                // 20 leaves 16 bytes of entries.
                if (node < 4) throw CascError("vfs folder node of size " + std::to_string(node));
                const std::string_view inner = casc::slice(table, i, node - 4, "vfs folder");
                walk_table(m, inner, prefix + name + "/", depth + 1);
                i += inner.size();
            } else {
                file_entry(m, value, prefix + name, depth);
            }
        }
    }

    void file_entry(const Manifest& m, std::uint32_t value, const std::string& path, int depth) {
        const std::uint64_t spans = casc::read_be(m.vfs_table, value, 1, "vfs entry");
        if (spans == 0) throw CascError("empty vfs span list");
        // The offset stands 9 bytes into the entry, after the span count and eight more bytes.
        // Only the first span is read, whatever the count.
        const std::uint64_t cft_at = casc::read_be(m.vfs_table, std::uint64_t{value} + 9, m.offset_width, "vfs span");
        const std::string key(casc::slice(m.cft, cft_at, EKEY_PREFIX, "vfs content-file entry"));
        out_.paths[path] = key;
        if (!source_.manifest_keys.count(key)) return;
        // Only a CascError is contained here; paths collected before the failure stay in the
        // listing.
        try {
            walk_manifest(key, path + "/", depth + 1);
        } catch (const CascError& e) {
            out_.log.push_back("vfs sub-manifest " + path + ": " + e.what());
        }
    }
};

}  // namespace

TvfsListing list_tvfs(const TvfsSource& source) { return Walker(source).run(); }

}  // namespace helmdeck
