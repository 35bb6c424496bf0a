#include "helmdeck/datasync/pack/datasync_pack.hpp"

#include <cmath>
#include <vector>

#include "helmdeck/datasync/pack/lua_literal.hpp"
#include "helmdeck/datasync/release_content.hpp"
#include "helmdeck/datasync/release_schema.hpp"
#include "helmdeck/support/codec/zip_writer.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/json/json_number.hpp"

namespace helmdeck {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void refuse(const std::string& message) { throw LuaSerializationError(message); }

// An integer field: a JSON integer, or a whole real; a boolean or anything
// else stops the build.
std::int64_t pack_integer(const Json& value, const char* field) {
    if (value.is_boolean()) refuse("bool is not a Lua number");
    if (value.is_number_float() && !std::isfinite(value.get<double>()))
        refuse("non-finite number cannot be serialized");
    if (const auto n = int64_from_json(value, JsonReals::whole)) return *n;
    refuse(std::string(field) + ": not an integer");
}

// A coordinate: any finite JSON number, written fractional.
double pack_real(const Json& value, const char* field) {
    if (value.is_boolean()) refuse("bool is not a Lua number");
    if (!value.is_number()) refuse(std::string(field) + ": not a number");
    const double v = value.get<double>();
    if (!std::isfinite(v)) refuse("non-finite number cannot be serialized");
    return v;
}

// A text member, written when it is non-empty.
void copy_text(const Json& from, Json& to, const char* key) {
    const Json* value = present_member(from, key);
    if (!value) return;
    if (!value->is_string()) refuse(std::string(key) + ": not a text");
    if (!value->get_ref<const std::string&>().empty()) to[key] = *value;
}

const Json* table_member(const Json& from, const char* key) {
    const Json* value = present_member(from, key);
    if (value && !value->is_object()) refuse(std::string(key) + ": not a table");
    return value;
}

// mapID, x, y of an endpoint or objective, each when present.
void copy_point(const Json& from, Json& to) {
    if (const Json* map = present_member(from, "mapID")) to["mapID"] = pack_integer(*map, "mapID");
    if (const Json* x = present_member(from, "x")) to["x"] = pack_real(*x, "x");
    if (const Json* y = present_member(from, "y")) to["y"] = pack_real(*y, "y");
}

Json pack_endpoint(const Json& side) {
    Json out = Json::object();
    copy_point(side, out);
    copy_text(side, out, "entityType");
    if (const Json* id = present_member(side, "entityId")) out["entityId"] = pack_integer(*id, "entityId");
    copy_text(side, out, "name");
    return out;
}

Json pack_objective(const Json& node) {
    if (!node.is_object()) refuse("objective: not a table");
    Json out = Json::object();
    copy_text(node, out, "desc");
    copy_point(node, out);
    return out;
}

}  // namespace

std::string pack_generator(std::string_view app_version) { return "Wayloft Helmdeck " + std::string(app_version); }

Json pack_meta(const Json& release, std::string_view provenance, std::string_view app_version) {
    const Json& version = member_or_null(release, "dbVersion");
    if (!version.is_string()) refuse("dbVersion: not a text");
    const Json& records = member_or_null(release, "records");
    const Json* generated = present_member(release, "generatedUtc");
    return Json{{"kind", PACK_MANIFEST_KIND},
                {"schemaVersion", SCHEMA_VERSION},
                {"bridgeVersion", BRIDGE_VERSION},
                {"dbVersion", version},
                {"recordCount", records.is_array() ? records.size() : 0},
                {"contentSha256", content_sha256(release)},
                {"generatedUtc", generated ? *generated : Json("")},
                {"provenance", provenance},
                {"generatedBy", pack_generator(app_version)}};
}

Json pack_quest(const Json& record) {
    if (!record.is_object()) refuse("record: not a table");
    Json out = Json::object();
    const Json* revision = present_member(record, "revision");
    const std::int64_t rev = revision ? pack_integer(*revision, "revision") : 0;
    out["revision"] = rev == 0 ? 1 : rev;
    copy_text(record, out, "name");
    copy_text(record, out, "faction");
    for (const char* mask : {"raceMask", "classMask"})
        if (const Json* value = present_member(record, mask))
            if (const std::int64_t bits = pack_integer(*value, mask); bits != 0) out[mask] = bits;
    for (const char* level : {"minLevel", "questLevel"})
        if (const Json* value = present_member(record, level)) out[level] = pack_integer(*value, level);
    if (const Json* prereqs = present_member(record, "prereqs")) {
        if (!prereqs->is_array()) refuse("prereqs: not a list");
        if (!prereqs->empty()) {
            Json list = Json::array();
            for (const Json& id : *prereqs) list.push_back(pack_integer(id, "prereqs"));
            out["prereqs"] = std::move(list);
        }
    }
    for (const char* side : {"pickup", "turnin"})
        if (const Json* endpoint = table_member(record, side))
            if (Json packed = pack_endpoint(*endpoint); !packed.empty()) out[side] = std::move(packed);
    if (const Json* objectives = present_member(record, "objectives")) {
        if (!objectives->is_array()) refuse("objectives: not a list");
        if (!objectives->empty()) {
            Json list = Json::array();
            for (const Json& node : *objectives) list.push_back(pack_objective(node));
            out["objectives"] = std::move(list);
        }
    }
    for (const char* key : {"source", "evidenceUtc", "confidence", "conflict", "sourceUrl"}) copy_text(record, out, key);
    return out;
}

std::string emit_data_lua(const Json& release, std::string_view provenance, std::string_view app_version) {
    const Json meta = pack_meta(release, provenance, app_version);
    // By quest id; a later record of the same quest replaces an earlier one.
    std::map<std::int64_t, const Json*> by_qid;
    const Json& records = member_or_null(release, "records");
    if (!records.is_null() && !records.is_array()) refuse("records: not a list");
    if (records.is_array())
        for (const Json& record : records) {
            if (!record.is_object()) refuse("record: not a table");
            by_qid[pack_integer(member_or_null(record, "qid"), "qid")] = &record;
        }
    // The quest tables at depth 1, as lua_integer_table writes them.
    std::string quests = "{}";
    if (!by_qid.empty()) {
        quests = "{\n";
        bool first = true;
        for (const auto& [qid, record] : by_qid) {
            if (!first) quests += '\n';
            first = false;
            quests += "    [" + std::to_string(qid) + "]=";
            append_lua_value(quests, pack_quest(*record), 2);
            quests += ',';
        }
        quests += "\n  }";
    }

    std::string out;
    out += "-- Wayloft_DataSync \u2014 reviewed quest data overlay.\n";
    out += "-- Data-only: literal tables + a fixed registration call.\n";
    out += "-- Generated by Wayloft Helmdeck " + std::string(app_version) + ".\n";
    out += "-- Do not edit by hand.\n";
    out += "\n";
    out += "local pack = {\n";
    out += "  meta = " + lua_value(meta, 1) + ",\n";
    out += "  quests = " + quests + ",\n";
    out += "}\n";
    out += "\n";
    out += "WayloftDataSyncPack = pack\n";
    out += "WayloftDataSyncReport = nil\n";
    out += "\n";
    out += "-- One-time T110 bridge: validated registration API. Absent bridge\n";
    out += "-- leaves the pack dormant (readable via WayloftDataSyncPack).\n";
    out += "if type(WayloftGuides) == \"table\" and type(WayloftGuides.RegisterDataSync) == \"function\" then\n";
    out += "  WayloftDataSyncReport = { WayloftGuides.RegisterDataSync(pack.meta, pack.quests) }\n";
    out += "end\n";
    return out;
}

std::string toc_text(std::string_view db_version) {
    return "## Interface: 16001\n"
           "## Title: Wayloft Data Sync\n"
           "## Notes: Reviewed quest data overlay (installed by Wayloft Helmdeck)\n"
           "## Author: Wayloft\n"
           "## Version: " + std::string(db_version) + "\n"
           "## Dependencies: Wayloft\n"
           "## DefaultState: Enabled\n"
           "Data.lua\n";
}

std::string pack_manifest_text(const Json& release, std::string_view provenance, std::string_view app_version) {
    const Json meta = pack_meta(release, provenance, app_version);
    const Json* generated = present_member(release, "generatedUtc");
    OrderedJson manifest;
    for (const char* key : {"kind", "schemaVersion", "bridgeVersion", "dbVersion", "recordCount", "contentSha256"})
        manifest[key] = meta[key];
    manifest["generatedUtc"] = generated ? *generated : Json();
    manifest["provenance"] = meta["provenance"];
    manifest["generatedBy"] = meta["generatedBy"];
    return pretty_json(manifest) + "\n";
}

PackTree build_tree(const Json& release, std::string_view app_version, std::string_view provenance) {
    PackTree tree;
    // Data.lua first: it checks every record before anything else is built.
    tree[std::string(DATA_LUA_NAME)] = emit_data_lua(release, provenance, app_version);
    tree[std::string(TOC_NAME)] = toc_text(release.at("dbVersion").get<std::string>());
    tree[std::string(PACK_MANIFEST_NAME)] = pack_manifest_text(release, provenance, app_version);
    return tree;
}

void write_tree(const PackTree& tree, const fs::path& folder) {
    fs::create_directories(folder);
    for (const auto& [name, text] : tree) write_file_atomic(folder / name, text);
}

fs::path stage_pack(const Json& release, const fs::path& export_dir, std::string_view app_version,
                    std::string_view provenance) {
    const PackTree tree = build_tree(release, app_version, provenance);
    const fs::path folder = export_dir / ADDON_DIR_NAME;
    write_tree(tree, folder);
    return folder;
}

fs::path zip_pack(const Json& release, const fs::path& zip_path, std::string_view app_version,
                  std::string_view provenance) {
    std::vector<ZipEntry> entries;
    for (auto& [name, text] : build_tree(release, app_version, provenance))
        entries.push_back({std::string(ADDON_DIR_NAME) + "/" + name, text});
    write_zip(zip_path, entries);
    return zip_path;
}

}  // namespace helmdeck
