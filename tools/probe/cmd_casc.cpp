// casc: the client's archive storage; blp: one texture; maps tiles / extract
// / status: the client map extraction.

#include <cstdio>

#include "commands.hpp"
#include "helmdeck/archive/casc_archive.hpp"
#include "helmdeck/archive/casc_bytes.hpp"
#include "helmdeck/archive/blp_decoder.hpp"
#include "helmdeck/clientmaps/client_maps.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/codec/hashing.hpp"
#include "helmdeck/support/json/json_writer.hpp"
#include "probe_args.hpp"

namespace probe {
namespace {

using helmdeck::OrderedJson;

constexpr const char* CASC_USAGE =
    "casc info --client DIR [--product P] [--extraction] | casc root --client DIR | "
    "casc ekeys --client DIR --ckey HEX | casc read --client DIR --fdid N [--first-held] [--extraction] | "
    "casc vfs --client DIR";

constexpr const char* BLP_USAGE = "blp decode FILE";

constexpr const char* MAPS_CLIENT_USAGE =
    "maps tiles --client DIR --manifest FILE | maps extract --client DIR --manifest FILE --dest DIR | "
    "maps status --dest DIR";

helmdeck::CascArchive open_archive(const ProbeArgs& args) {
    return helmdeck::CascArchive(args.required("client"), args.option("product").value_or(helmdeck::DEFAULT_CASC_PRODUCT));
}

void load_extraction_dirs(helmdeck::CascArchive& archive) {
    for (const char* folder : helmdeck::EXTRACTION_INDEX_DIRS) archive.idx().load_dir(archive.pool() / folder);
}

helmdeck::FileDataId parse_fdid(const std::string& text) {
    try {
        std::size_t used = 0;
        const long long id = std::stoll(text, &used);
        if (used == text.size()) return id;
    } catch (const std::exception&) {
    }
    throw UsageError("not a file data id: " + text);
}

void write_bytes(const std::string& bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

}  // namespace

int cmd_casc(const Words& words) {
    ProbeArgs args(words, {"extraction", "first-held"});
    const auto& pos = args.positional();
    if (pos.size() != 1) throw UsageError(CASC_USAGE);
    const std::string& what = pos[0];
    if (what != "info" && what != "root" && what != "ekeys" && what != "read" && what != "vfs") throw UsageError(CASC_USAGE);
    helmdeck::CascArchive archive = open_archive(args);
    if (args.flag("extraction")) load_extraction_dirs(archive);
    if (what == "info") {
        OrderedJson out;
        out["product"] = archive.product();
        const auto& info = archive.build_info();
        out["build"] = info.count("Version") ? OrderedJson(info.at("Version")) : OrderedJson();
        out["buildKey"] = info.count("Build Key") ? OrderedJson(info.at("Build Key")) : OrderedJson();
        out["indexDirs"] = archive.idx().folders();
        print_line(helmdeck::pretty_json(out));
    } else if (what == "root") {
        OrderedJson out = OrderedJson::object();
        for (const auto& [fdid, ckey] : archive.root_fdids()) out[std::to_string(fdid)] = helmdeck::casc::to_hex(ckey);
        print_line(helmdeck::pretty_json(out));
    } else if (what == "ekeys") {
        OrderedJson out = OrderedJson::array();
        for (const std::string& ekey : archive.ckey_ekeys(helmdeck::casc::from_hex(args.required("ckey"))))
            out.push_back(helmdeck::casc::to_hex(ekey));
        print_line(helmdeck::pretty_json(out));
    } else if (what == "read") {
        const helmdeck::FileDataId fdid = parse_fdid(args.required("fdid"));
        const std::set<helmdeck::FileDataId> wanted{fdid};
        const auto keys = archive.root_fdids(&wanted);
        if (keys.empty()) throw helmdeck::CascError("fdid " + std::to_string(fdid) + " not in the root manifest");
        const std::string& ckey = keys.begin()->second;
        if (!args.flag("first-held")) {
            write_bytes(archive.read_ckey(ckey));
            return 0;
        }
        for (const std::string& ekey : archive.ckey_ekeys(ckey)) {
            if (!archive.has_ekey(ekey)) continue;
            write_bytes(archive.read_ekey(ekey));
            return 0;
        }
        throw helmdeck::CascError("no stored form of fdid " + std::to_string(fdid) + " in the local indices");
    } else {
        std::vector<std::string> log;
        const auto paths = archive.list_vfs_paths(log);
        OrderedJson out;
        out["paths"] = OrderedJson::object();
        for (const auto& [path, key] : paths) out["paths"][path] = helmdeck::casc::to_hex(key).substr(0, 18);
        out["log"] = log;
        print_line(helmdeck::pretty_json(out));
    }
    return 0;
}

int cmd_blp(const Words& words) {
    ProbeArgs args(words);
    const auto& pos = args.positional();
    if (pos.size() != 2 || pos[0] != "decode") throw UsageError(BLP_USAGE);
    const helmdeck::RgbaImage image = helmdeck::decode_blp_file(pos[1]);
    OrderedJson out;
    out["width"] = image.width;
    out["height"] = image.height;
    out["rgbaSha256"] = helmdeck::sha256_hex(
        std::string_view(reinterpret_cast<const char*>(image.pixels.data()), image.pixels.size()));
    print_line(helmdeck::pretty_json(out));
    return 0;
}

int cmd_maps_client(const Words& words) {
    ProbeArgs args(words, {"extraction"});
    const auto& pos = args.positional();
    if (pos.size() != 1) throw UsageError(MAPS_CLIENT_USAGE);
    if (pos[0] == "status") {
        print_line(helmdeck::pretty_json(helmdeck::extraction_status(args.required("dest"))));
        return 0;
    }
    if (pos[0] != "tiles" && pos[0] != "extract") throw UsageError(MAPS_CLIENT_USAGE);
    helmdeck::ClientMaps maps(std::filesystem::path(args.required("client")), args.required("manifest"),
                              args.option("product").value_or(helmdeck::DEFAULT_CASC_PRODUCT));
    if (pos[0] == "tiles") {
        OrderedJson out = OrderedJson::object();
        for (const auto& [folder, tiles] : maps.tile_status()) {
            OrderedJson row = OrderedJson::object();
            for (const auto& [tile, state] : tiles) row[std::to_string(tile)] = state;
            out[folder] = row;
        }
        print_line(helmdeck::pretty_json(out));
        return 0;
    }
    const std::filesystem::path dest = args.required("dest");
    OrderedJson log = OrderedJson::array();
    maps.extract_all(dest, [&](const std::string& line) { log.push_back(line); });
    OrderedJson out;
    out["log"] = log;
    out["status"] = helmdeck::extraction_status(dest);
    print_line(helmdeck::pretty_json(out));
    return 0;
}

}  // namespace probe
