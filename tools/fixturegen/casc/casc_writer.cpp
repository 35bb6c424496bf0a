/*
 * Builds the byte structures of an archive store and joins them into a client folder. blte_encode
 * wraps content in a block, archive_block puts a header before it, and the index, encoding, root
 * and path manifests tell a reader where to find it. Storage collects files and mappings through
 * add and the map calls; write then makes the manifests in dependency order, packs the blocks into
 * archives and ends with the build key that .build.info points to. Content keys name the plain
 * bytes, encoding keys one stored form of them.
 */
#include "casc/casc_writer.hpp"

#include <algorithm>
#include <functional>
#include <cstdio>
#include <stdexcept>

#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/codec/hashing.hpp"
#include "helmdeck/support/codec/zlib_codec.hpp"

namespace fixturegen::casc {
namespace {

void put_be(std::string& out, std::uint64_t value, int width) {
    for (int i = width - 1; i >= 0; --i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}
void put_le(std::string& out, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::string hex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) out += {digits[c >> 4], digits[c & 15]};
    return out;
}

// A BLTE block with a chunk table over the given chunks (mode byte included).
std::string chunk_table_block(const std::vector<std::string>& chunks) {
    std::string out = "BLTE";
    // Magic, size, flag and count take 12 bytes and each table row 24, so with three chunks the
    // first one starts at byte 84.
    put_be(out, 12 + 24 * chunks.size(), 4);
    out.push_back(0x0F);
    put_be(out, chunks.size(), 3);
    for (const std::string& chunk : chunks) {
        put_be(out, chunk.size(), 4);
        put_be(out, chunk.size(), 4);  // decompressed size: not read
        out.append(16, '\0');          // checksum: not read
    }
    for (const std::string& chunk : chunks) out += chunk;
    return out;
}

}  // namespace

std::string key16(std::string_view data) {
    const std::string digest = helmdeck::sha256_hex(data);
    std::string out;
    for (std::size_t i = 0; i < 32; i += 2) out.push_back(static_cast<char>(std::stoi(digest.substr(i, 2), nullptr, 16)));
    return out;
}

const char* blte_name(Blte mode) {
    switch (mode) {
    case Blte::single_plain: return "N";
    case Blte::single_zlib: return "Z";
    case Blte::chunked: return "chunked";
    case Blte::nested: return "F";
    case Blte::encrypted: return "E";
    }
    return "?";
}

std::string blte_encode(std::string_view content, Blte mode) {
    switch (mode) {
    case Blte::single_plain: return std::string("BLTE") + std::string(4, '\0') + "N" + std::string(content);
    case Blte::single_zlib: return std::string("BLTE") + std::string(4, '\0') + "Z" + helmdeck::zlib_compress(content);
    case Blte::chunked: {
        // Cuts at one and two thirds, rounded down: 10 bytes split into 3, 3 and 4. Content
        // shorter than three bytes leaves the first chunk with only its mode letter.
        const std::size_t a = content.size() / 3, b = 2 * content.size() / 3;
        return chunk_table_block({"N" + std::string(content.substr(0, a)),
                                  "Z" + helmdeck::zlib_compress(content.substr(a, b - a)),
                                  "N" + std::string(content.substr(b))});
    }
    case Blte::nested: return chunk_table_block({"F" + blte_encode(content, Blte::chunked)});
    case Blte::encrypted: return chunk_table_block({"E" + std::string(content)});
    }
    throw std::logic_error("unknown BLTE mode");
}

std::string archive_block(std::string_view ekey, std::string_view blte) {
    std::string out(ekey.rbegin(), ekey.rend());
    out.resize(16, '\0');
    // The size counts the 30 header bytes too: 100 bytes of BLTE give 130.
    put_le(out, 30 + blte.size(), 4);
    out.append(2, '\0');  // flags
    out.append(8, '\0');  // checksums
    out.append(blte);
    return out;
}

std::string index_file(const std::vector<IndexRecord>& records) {
    std::string out;
    put_le(out, 16, 4);   // header hash size
    put_le(out, 0, 4);    // header hash
    put_le(out, 7, 2);    // version
    out.push_back(0);     // bucket
    out.push_back(0);
    out += {4, 5, 9, 30};  // size, offset, key and offset-bits widths
    put_le(out, 0x4000000000ull, 8);  // archive total size
    out.append(8, '\0');  // padding
    put_le(out, records.size() * 18, 4);
    put_le(out, 0, 4);
    for (const IndexRecord& r : records) {
        out.append(r.ekey.substr(0, 9));
        // Packs archive and offset into 40 bits: archive 1 at offset 256 gives 0x40000100, written
        // 00 40 00 01 00. The offset must stay below 2^30, or it would run into the archive
        // number, and the archive below 1024.
        put_be(out, (std::uint64_t{r.archive} << 30) | r.offset, 5);
        put_le(out, r.size, 4);
    }
    return out;
}

std::string encoding_file(const std::vector<std::pair<std::string, std::vector<std::string>>>& entries,
                          unsigned page_kib) {
    auto sorted = entries;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t page_size = page_kib * 1024;
    std::vector<std::string> pages(1);
    for (const auto& [ckey, ekeys] : sorted) {
        std::string entry;
        entry.push_back(static_cast<char>(ekeys.size()));
        put_be(entry, 1234, 5);
        entry += ckey;
        for (const std::string& e : ekeys) entry += e;
        // An entry is not split across pages. With one encoding key it takes 1 + 5 + 16 + 16 = 38
        // bytes, so a 4 KiB page holds 107 of them and the next one opens a new page.
        if (pages.back().size() + entry.size() > page_size) pages.emplace_back();
        pages.back() += entry;
    }
    // The encoding profile block: two profile texts.
    const std::string profiles = std::string("z") + '\0' + "n" + '\0';
    std::string out = "EN";
    out.push_back(1);
    out.push_back(16);
    out.push_back(16);
    put_be(out, page_kib, 2);
    put_be(out, page_kib, 2);
    put_be(out, pages.size(), 4);
    put_be(out, 0, 4);  // encoding-key pages: none
    out.push_back(0);
    put_be(out, profiles.size(), 4);
    out += profiles;
    for (const std::string& page : pages) {
        // The row for a page holds its first content key, which lies behind the count byte and 5
        // size bytes, so a reader can pick the page without opening the others. The size test
        // covers the single empty page of an empty list.
        out += page.size() >= 16 ? page.substr(6, 16) : std::string(16, '\0');
        out.append(16, '\0');
    }
    for (std::string page : pages) {
        page.resize(page_size, '\0');
        out += page;
    }
    return out;
}

std::string root_manifest_raw(const std::vector<std::pair<std::vector<std::int32_t>, std::vector<std::string>>>& blocks,
                              std::uint32_t version, std::uint32_t header_size) {
    std::uint64_t total = 0;
    for (const auto& b : blocks) total += b.first.size();
    std::string out = "TSFM";
    put_le(out, header_size, 4);
    put_le(out, version, 4);
    put_le(out, total, 4);
    put_le(out, total, 4);
    put_le(out, 0, 4);
    for (const auto& [deltas, keys] : blocks) {
        put_le(out, deltas.size(), 4);
        put_le(out, 0x2, 4);  // locale flags
        put_le(out, 0, 4);
        put_le(out, 0, 4);
        out.push_back(0);
        for (std::int32_t d : deltas) put_le(out, static_cast<std::uint32_t>(d), 4);
        for (const std::string& k : keys) out += k;
        for (std::size_t i = 0; i < deltas.size(); ++i) put_le(out, 0x1122334455667788ull + i, 8);
    }
    return out;
}

std::string root_manifest(const std::vector<RootBlock>& blocks) {
    std::uint64_t total = 0, named = 0;
    for (const auto& b : blocks) {
        total += b.files.size();
        if (b.name_hashes) named += b.files.size();
    }
    // Raising the total by one keeps the counts apart: five files, all of them named, are written
    // as 6 and 5.
    if (total == named) ++total;  // the flag is honoured only when the counts differ
    std::string out = "TSFM";
    put_le(out, 24, 4);
    put_le(out, 2, 4);
    put_le(out, total, 4);
    put_le(out, named, 4);
    put_le(out, 0, 4);
    for (const RootBlock& b : blocks) {
        put_le(out, b.files.size(), 4);
        put_le(out, 0x2, 4);
        put_le(out, b.name_hashes ? 0 : 0x10000000u, 4);
        put_le(out, 0, 4);
        out.push_back(0);
        std::int64_t previous = 0;
        for (std::size_t i = 0; i < b.files.size(); ++i) {
            const std::int64_t id = b.files[i].first;
            // The first id stands as it is; each later one is stored as the gap less one, so 100,
            // 101, 105 become 100, 0, 3. Ids must rise within a block: a repeated id would give -1
            // and wrap.
            put_le(out, static_cast<std::uint32_t>(i == 0 ? id : id - previous - 1), 4);
            previous = id;
        }
        for (const auto& f : b.files) out += f.second;
        if (b.name_hashes)
            for (std::size_t i = 0; i < b.files.size(); ++i) put_le(out, 0xA0B0C0D0E0F00000ull + i, 8);
    }
    return out;
}

// Each file adds 13 bytes to the content-file table and 10 to the VFS table. The leaves of the
// path tree point at VFS entries, and those point at content-file entries.
std::string tvfs_manifest(const std::vector<std::pair<std::string, std::string>>& files) {
    // Content-file table and VFS table first, then the path table as a tree.
    std::string cft, vfs;
    struct Node {
        std::map<std::string, Node> folders;
        std::vector<std::pair<std::string, std::uint32_t>> files;  // name, vfs offset
    } root;
    for (const auto& [path, ekey] : files) {
        const std::uint32_t cft_at = static_cast<std::uint32_t>(cft.size());
        cft += ekey.substr(0, 9);
        put_be(cft, 1000, 4);
        const std::uint32_t vfs_at = static_cast<std::uint32_t>(vfs.size());
        vfs.push_back(1);
        put_be(vfs, 0, 4);
        put_be(vfs, 1000, 4);
        vfs.push_back(static_cast<char>(cft_at));  // one-byte offsets: the tables stay below 256 bytes
        Node* node = &root;
        std::size_t start = 0;
        while (true) {
            const std::size_t slash = path.find('/', start);
            // The parts before the last slash become folders, made on first use, and the rest is
            // the file name. A path without a slash lands in the root.
            if (slash == std::string::npos) {
                node->files.emplace_back(path.substr(start), vfs_at);
                break;
            }
            node = &node->folders[path.substr(start, slash - start)];
            start = slash + 1;
        }
    }
    // 19 files take 247 bytes and pass, 20 take 260 and throw. An offset that the cast above cut
    // short is discarded by the throw.
    if (cft.size() > 0xFF) throw std::invalid_argument("tvfs_manifest: too many files for one-byte offsets");
    std::function<std::string(const Node&)> table = [&](const Node& node) {
        std::string out;
        for (const auto& [name, inner] : node.folders) {
            const std::string body = table(inner);
            out.push_back(static_cast<char>(name.size()));
            out += name;
            out.push_back(static_cast<char>(0xFF));
            // The high bit marks a folder, and the length includes these 4 bytes themselves: a
            // 20-byte body gives 0x80000018. The body has to be built first because its length
            // comes before it.
            put_be(out, 0x80000000u | (body.size() + 4), 4);
            out += body;
        }
        for (const auto& [name, at] : node.files) {
            out.push_back(static_cast<char>(name.size()));
            out += name;
            out.push_back(0);
            out.push_back(static_cast<char>(0xFF));
            put_be(out, at, 4);
        }
        return out;
    };
    const std::string paths = table(root);
    const std::uint32_t header = 38;
    std::string out = "TVFS";
    out.push_back(1);
    out.push_back(static_cast<char>(header));
    out.push_back(9);
    out.push_back(9);
    put_be(out, 0, 4);
    // Offsets count from the start of the manifest, so the order here must match the order in
    // which the tables are joined at the end.
    put_be(out, header, 4);
    put_be(out, paths.size(), 4);
    put_be(out, header + paths.size(), 4);
    put_be(out, vfs.size(), 4);
    put_be(out, header + paths.size() + vfs.size(), 4);
    put_be(out, cft.size(), 4);
    put_be(out, 8, 2);
    return out + paths + vfs + cft;
}

Storage::Storage(std::string product, std::string version) : product_(std::move(product)), version_(std::move(version)) {}

std::string Storage::add(std::string_view content, const std::vector<Form>& forms) {
    StoredFile file;
    file.ckey = key16(content);
    file.content = std::string(content);
    file.forms = forms;
    // The key covers the folder and the form's position besides the bytes, so the same content
    // stored twice in one mode still gets two encoding keys. ekeys and forms stay parallel; write
    // relies on that.
    for (std::size_t i = 0; i < forms.size(); ++i)
        file.ekeys.push_back(key16(blte_encode(content, forms[i].mode) + "|" + forms[i].folder + std::to_string(i)));
    const std::string ckey = file.ckey;
    // Adding the same content again replaces its earlier forms.
    files_[ckey] = std::move(file);
    return ckey;
}

std::string Storage::write(const std::filesystem::path& wow_dir, const std::string& nested_mount) const {
    // Works on a copy, so the manifests added below do not end up in this storage.
    Storage s = *this;
    // The root manifest: the first half of the ids with name hashes, the rest without.
    std::vector<RootBlock> blocks(2);
    blocks[1].name_hashes = false;
    std::size_t i = 0;
    // The half is rounded down: of 3 ids, one goes to the block with hashes and two to the other.
    // root_ is sorted by id, which gives root_manifest the rising order it needs.
    for (const auto& [fdid, ckey] : root_) blocks[i++ < root_.size() / 2 ? 0 : 1].files.emplace_back(fdid, ckey);
    const std::string root_ckey = s.add(root_manifest(blocks), {{"data", Blte::single_zlib}});

    // The path manifests use the key of the first form. Mapped content must have been added
    // before, or at() throws, and with at least one form, since front() needs one.
    auto span_key = [&](const std::string& ckey) { return s.files_.at(ckey).ekeys.front(); };
    std::vector<std::pair<std::string, std::string>> nested_entries, root_entries;
    for (const auto& [path, ckey] : nested_vfs_) nested_entries.emplace_back(path, span_key(ckey));
    // The nested manifest comes first because the outer one stores its encoding key.
    const std::string nested_ckey = s.add(tvfs_manifest(nested_entries), {{"data", Blte::chunked}});
    root_entries.emplace_back(nested_mount, span_key(nested_ckey));
    for (const auto& [path, ckey] : vfs_) root_entries.emplace_back(path, span_key(ckey));
    const std::string vfs_ckey = s.add(tvfs_manifest(root_entries), {{"data", Blte::single_zlib}});

    std::vector<std::pair<std::string, std::vector<std::string>>> entries;
    for (const auto& [ckey, file] : s.files_) entries.emplace_back(ckey, file.ekeys);
    // Made after the last add, since it lists what s holds. It cannot list itself, so its own keys
    // go into the build config.
    const std::string encoding = encoding_file(entries);
    const std::string encoding_ckey = key16(encoding);
    const std::string encoding_blte = blte_encode(encoding, Blte::single_zlib);
    const std::string encoding_ekey = key16(encoding_blte);

    // Archives and indices, per folder.
    struct Pending {
        std::string ekey, blte;
        Form form;
    };
    std::vector<Pending> pending{{encoding_ekey, encoding_blte, Form{}}};
    for (const auto& [ckey, file] : s.files_)
        for (std::size_t f = 0; f < file.forms.size(); ++f)
            if (file.forms[f].held) pending.push_back({file.ekeys[f], blte_encode(file.content, file.forms[f].mode), file.forms[f]});
    std::map<std::pair<std::string, std::uint32_t>, std::string> archives;
    std::map<std::string, std::vector<IndexRecord>> indices;
    for (const Pending& p : pending) {
        const std::string home = p.form.archive_in_data ? "data" : p.form.folder;
        // The archive belongs to the home folder but the record to the form's folder, so two
        // indices can point into one shared archive. The offset is the archive's length before
        // this block is appended.
        std::string& archive = archives[{home, p.form.archive}];
        const std::string block = archive_block(p.ekey, p.blte);
        indices[p.form.folder].push_back({p.ekey, p.form.archive, static_cast<std::uint32_t>(archive.size()),
                                          p.form.size_in_header ? 0u : static_cast<std::uint32_t>(block.size())});
        archive += block;
    }
    const std::filesystem::path data = wow_dir / "Data";
    for (const auto& [where, bytes] : archives) {
        char name[16];
        std::snprintf(name, sizeof name, "data.%03u", where.second);
        helmdeck::write_file_atomic(data / where.first / name, bytes);
    }
    for (const auto& [folder, records] : indices)
        helmdeck::write_file_atomic(data / folder / "0000000001.idx", index_file(records));

    // The root manifest has only a content key here and is looked up in the encoding file; the
    // encoding file itself needs its encoding key too, because it cannot be looked up that way.
    const std::string config = "# Build Configuration\n\nroot = " + hex(root_ckey) + "\nencoding = " +
                               hex(encoding_ckey) + " " + hex(encoding_ekey) + "\nvfs-root = " + hex(vfs_ckey) + " " +
                               hex(span_key(vfs_ckey)) + "\nvfs-1 = " + hex(nested_ckey) + " " +
                               hex(span_key(nested_ckey)) + "\nbuild-name = WAYLOFT-DEMO-" + version_ + "\n";
    // The key is taken from the finished text, so a change to the config also moves the file: a
    // key starting with abcd lies in config/ab/cd.
    const std::string build_key = hex(key16(config));
    helmdeck::write_file_atomic(data / "config" / build_key.substr(0, 2) / build_key.substr(2, 2) / build_key, config);
    const std::string header =
        "Branch!STRING:0|Active!DEC:1|Build Key!HEX:16|CDN Key!HEX:16|Install Key!HEX:16|IM Size!DEC:4|"
        "CDN Path!STRING:0|Tags!STRING:0|Version!STRING:0|Product!STRING:0\n";
    // This fixed row stands before ours, so a reader has to choose by the product column and not
    // by position.
    const std::string other = "eu|1|" + std::string(32, '0') + "|" + std::string(32, '0') + "||0|demo/wow|enUS|9.9.9.1|wow\n";
    const std::string mine = "eu|1|" + build_key + "|" + std::string(32, '0') + "||0|demo/wow|enUS|" + version_ + "|" +
                             product_ + "\n";
    // Goes out last, after the files that its build key leads to.
    helmdeck::write_file_atomic(wow_dir / ".build.info", header + other + mine);
    return build_key;
}

}  // namespace fixturegen::casc
