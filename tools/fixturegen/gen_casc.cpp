// fixturegen casc OUT [--product P] [--version V]: a small client archive
// storage in the client's layout under OUT (".build.info" and "Data"),
// holding our own synthetic world-map tiles (never game art) for three
// zones: Durotar complete (every BLP encoding, every BLTE chunk mode, a
// 512-pixel tile, a block whose size only its header gives, an archive kept
// in "Data/data" for another index folder), Elwynn partial (9 tiles, one
// taken from its second folder, one only in the extraction's "ecache"
// folder, one whose first stored form is absent) and Mulgore with a tile of
// an unsupported encoding; plus an encrypted file, a plain text file and
// virtual file system paths with a nested manifest. The tile manifest goes
// to OUT/zozezod_tiles.json. Prints a summary of every stored file.

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "casc/blp_writer.hpp"
#include "casc/casc_writer.hpp"
#include "casc/demo_tiles.hpp"
#include "generators.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/codec/hashing.hpp"
#include "helmdeck/support/json/json_writer.hpp"

namespace fixturegen {
namespace {

using casc::Blte;
using casc::BlpKind;
using casc::Form;

std::string hex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) out += {digits[c >> 4], digits[c & 15]};
    return out;
}

constexpr Blte kModes[] = {Blte::single_plain, Blte::single_zlib, Blte::chunked, Blte::nested};
constexpr BlpKind kKinds[] = {BlpKind::dxt1, BlpKind::dxt3, BlpKind::dxt5, BlpKind::palette, BlpKind::palette_alpha8,
                              BlpKind::argb8888};

struct Builder {
    casc::Storage storage;
    const casc::DemoManifest& manifest;
    helmdeck::OrderedJson files = helmdeck::OrderedJson::array();

    void tile(const std::string& folder, int t, const std::string& blp, const std::vector<Form>& forms,
              bool in_root = true) {
        const std::string ckey = storage.add(blp, forms);
        const std::int64_t fdid = manifest.fdid(folder, t);
        if (in_root) storage.map_fdid(fdid, ckey);
        if (t == 1) storage.map_path("interface/worldmap/" + folder + "/" + folder + "1.blp", ckey);
        note(fdid, ckey, blp, forms, in_root);
    }

    void note(std::int64_t fdid, const std::string& ckey, const std::string& content, const std::vector<Form>& forms,
              bool in_root) {
        helmdeck::OrderedJson f;
        f["fdid"] = fdid;
        f["inRoot"] = in_root;
        f["ckey"] = hex(ckey);
        f["size"] = content.size();
        f["sha256"] = helmdeck::sha256_hex(content);
        helmdeck::OrderedJson list = helmdeck::OrderedJson::array();
        bool held = false;
        for (const Form& form : forms) {
            list.push_back(form.folder + ":" + casc::blte_name(form.mode) + (form.held ? "" : ":absent"));
            held = held || form.held;
        }
        f["forms"] = list;
        f["held"] = held;
        files.push_back(f);
    }
};

}  // namespace

int gen_casc(const Command& cmd) {
    write_casc(cmd.get("OUT"), cmd.find("--product").value_or("wow_classic_beta"),
               cmd.find("--version").value_or("1.15.0.60001"));
    return 0;
}

void write_casc(const std::filesystem::path& root, const std::string& product, const std::string& version) {
    const casc::DemoManifest& manifest = casc::demo_manifest();
    Builder b{casc::Storage(product, version), manifest};

    // Durotar: every tile in the client, each encoding and chunk mode in turn.
    for (int t = 1; t <= 12; ++t) {
        const int edge = t == 6 ? 512 : 256;
        const std::string blp = casc::encode_blp(casc::demo_tile(1411, t, edge), kKinds[(t - 1) % 6]);
        Form form{"data", kModes[(t - 1) % 4]};
        if (t == 3) form.archive = 1;
        if (t == 7) form.size_in_header = true;
        if (t == 8) form.folder = product, form.archive = 2, form.archive_in_data = true;
        if (t == 10) form.folder = product;
        b.tile("durotar_c60", t, blp, {form});
    }
    // Elwynn: 9 of 12 tiles.
    for (int t = 1; t <= 12; ++t) {
        const std::string blp = casc::encode_blp(casc::demo_tile(1429, t, 256), kKinds[(t + 1) % 6]);
        std::vector<Form> forms{{"data", kModes[t % 4]}};
        if (t == 4) forms = {{"data", Blte::single_zlib, false}, {"data", Blte::chunked}};
        if (t == 5 || t == 10 || t == 11) forms[0].held = false;
        if (t == 9) forms[0].folder = "ecache";
        b.tile("elwynn_c60", t, blp, forms, t != 12);
    }
    b.tile("elwynn", 5, casc::encode_blp(casc::demo_tile(1429, 105, 256), BlpKind::dxt1), {{"data", Blte::single_zlib}});
    // Mulgore: tile 3 in an encoding the reader does not support.
    for (int t = 1; t <= 12; ++t) {
        const auto image = casc::demo_tile(1412, t, 256);
        const std::string blp = t == 3 ? casc::encode_blp_raw(image, 4, 8, 0) : casc::encode_blp(image, BlpKind::dxt1);
        b.tile("mulgore_c60", t, blp, {{"data", Blte::single_zlib}});
    }
    // Files that are not tiles.
    const std::string secret = "Wayloft demo: an encrypted block the reader refuses.\n";
    const std::string secret_ckey = b.storage.add(secret, {{"data", Blte::encrypted}});
    b.storage.map_fdid(3000001, secret_ckey);
    b.storage.map_path("dbfilesclient/encrypted.db2", secret_ckey);
    b.note(3000001, secret_ckey, secret, {{"data", Blte::encrypted}}, true);
    const std::string readme = "Wayloft demo archive storage written by fixturegen. Not game data.\n";
    const std::string readme_ckey = b.storage.add(readme, {{"data", Blte::single_plain}});
    b.storage.map_fdid(3000002, readme_ckey);
    b.storage.map_nested_path("docs/readme.txt", readme_ckey);
    b.note(3000002, readme_ckey, readme, {{"data", Blte::single_plain}}, true);

    const std::string build_key = b.storage.write(root);
    helmdeck::write_file_atomic(root / "zozezod_tiles.json", casc::demo_manifest_json());
    helmdeck::write_file_atomic(root / "Data" / "WAYLOFT_DEMO_DATA.txt",
                                "This archive storage is Wayloft demo data written by fixturegen: synthetic\n"
                                "textures in the client's layout. It is not game data.\n");
    helmdeck::OrderedJson summary;
    summary["client"] = root.string();
    summary["product"] = product;
    summary["version"] = version;
    summary["buildKey"] = build_key;
    summary["manifest"] = (root / "zozezod_tiles.json").string();
    summary["files"] = b.files;
    std::printf("%s\n", helmdeck::pretty_json(summary).c_str());
}

}  // namespace fixturegen
