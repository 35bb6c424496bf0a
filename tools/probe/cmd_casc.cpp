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

helmdeck::CascArchive open_archive(const Command& cmd) {
    return helmdeck::CascArchive(cmd.get("--client"), cmd.find("--product").value_or(helmdeck::DEFAULT_CASC_PRODUCT));
}

// Adds to the archive's own index, so it has to run before a command looks anything up.
void load_extraction_dirs(helmdeck::CascArchive& archive) {
    for (const char* folder : helmdeck::EXTRACTION_INDEX_DIRS) archive.idx().load_dir(archive.pool() / folder);
}

// Writes by length, so zero bytes inside the data survive, and adds no newline that would alter
// the content.
void write_bytes(const std::string& bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

}  // namespace

// The archive is opened before the command word is looked at. A word that matches none of the
// tests lists the virtual paths, so a new command needs its own branch ahead of the last one.
int cmd_casc(const Command& cmd) {
    const std::string& what = cmd.path()[1];
    helmdeck::CascArchive archive = open_archive(cmd);
    if (cmd.has("--extraction")) load_extraction_dirs(archive);
    if (what == "info") {
        OrderedJson out;
        out["product"] = archive.product();
        const auto& info = archive.build_info();
        // A missing column prints as null; calling at() without the count() test would throw.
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
        for (const std::string& ekey : archive.ckey_ekeys(helmdeck::casc::from_hex(cmd.get("--ckey"))))
            out.push_back(helmdeck::casc::to_hex(ekey));
        print_line(helmdeck::pretty_json(out));
    } else if (what == "read") {
        const auto fdid = cmd.get<helmdeck::FileDataId>("--fdid");
        const std::set<helmdeck::FileDataId> wanted{fdid};
        // The filter holds one id, so a non-empty result begins with that id's content key.
        const auto keys = archive.root_fdids(&wanted);
        if (keys.empty()) throw helmdeck::CascError("fdid " + std::to_string(fdid) + " not in the root manifest");
        const std::string& ckey = keys.begin()->second;
        if (!cmd.has("--first-held")) {
            write_bytes(archive.read_ckey(ckey));
            return 0;
        }
        // Tries the encoded keys in the order given and stops at the first one the local indices
        // hold. Running off the end means that the id is known but none of its forms is held,
        // unlike the error above for an unknown id.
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
        // Two hex digits stand for one byte, so 18 digits show the first 9 bytes of the key; a
        // shorter key prints whole.
        for (const auto& [path, key] : paths) out["paths"][path] = helmdeck::casc::to_hex(key).substr(0, 18);
        out["log"] = log;
        print_line(helmdeck::pretty_json(out));
    }
    return 0;
}

int cmd_blp(const Command& cmd) {
    const helmdeck::RgbaImage image = helmdeck::decode_blp(helmdeck::read_file(cmd.get("FILE")));
    OrderedJson out;
    out["width"] = image.width;
    out["height"] = image.height;
    // Hashes the decoded pixels alone. A 2 by 8 and a 4 by 4 image can share those bytes, so the
    // size is printed beside the digest.
    out["rgbaSha256"] = helmdeck::sha256_hex(
        std::string_view(reinterpret_cast<const char*>(image.pixels.data()), image.pixels.size()));
    print_line(helmdeck::pretty_json(out));
    return 0;
}

int cmd_maps_client(const Command& cmd) {
    const std::string& what = cmd.path()[1];
    // Answered before ClientMaps is built, because the status needs just --dest and neither client
    // nor manifest.
    if (what == "status") {
        print_line(helmdeck::pretty_json(helmdeck::extraction_status(cmd.get("--dest"))));
        return 0;
    }
    helmdeck::ClientMaps maps(std::filesystem::path(cmd.get("--client")), cmd.get("--manifest"),
                              cmd.find("--product").value_or(helmdeck::DEFAULT_CASC_PRODUCT));
    if (what == "tiles") {
        OrderedJson out = OrderedJson::object();
        for (const auto& [folder, tiles] : maps.tile_status()) {
            OrderedJson row = OrderedJson::object();
            for (const auto& [tile, state] : tiles) row[std::to_string(tile)] = state;
            out[folder] = row;
        }
        print_line(helmdeck::pretty_json(out));
        return 0;
    }
    // What remains is the extraction: cmd_maps forwards no words here but tiles, extract and
    // status.
    const std::filesystem::path dest = cmd.get("--dest");
    OrderedJson log = OrderedJson::array();
    maps.extract_all(dest, [&](const std::string& line) { log.push_back(line); });
    OrderedJson out;
    out["log"] = log;
    // Read after extract_all, so it describes the folder as the extraction left it. The collected
    // log is printed with it at the end, not line by line.
    out["status"] = helmdeck::extraction_status(dest);
    print_line(helmdeck::pretty_json(out));
    return 0;
}

}  // namespace probe
