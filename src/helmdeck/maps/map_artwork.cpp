/*
 * Resolves a map id to an image on disk, a provenance and a display name, and combines these for
 * the known ids into the coverage report. map_image_path is the base: image info, provenance, the
 * supported list and the report all go through it, directly or by way of map_provenance.
 * canonical_maps reduces the game data to names and ids, all_known_ids merges those with the
 * built-in tables, and the report walks the merged list once. The one state kept between calls is
 * whether the image library started, so results follow the disk at the moment of the call.
 */
#include "helmdeck/maps/map_artwork.hpp"

#include <vips/vips.h>

#include <system_error>

#include "helmdeck/maps/zone_tables.hpp"
#include "helmdeck/support/file_io.hpp"

namespace fs = std::filesystem;

namespace helmdeck {
namespace {

constexpr const char* DEV_FALLBACK = "tasks/08_CUSTOM_PROFILE_ROUTE_BUILDER/map_assets";
constexpr std::size_t SUMMARY_MISSING_NAMES = 12;

// A file system error reads as no artwork. The limit is exclusive: a file of exactly 40000 bytes
// is refused, one of 40001 passes.
bool counts_as_artwork(const fs::path& file) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return false;
    // On failure file_size returns the largest possible value, which would pass the limit, so ec
    // has to be checked along with the size.
    const std::uintmax_t size = fs::file_size(file, ec);
    return !ec && size > MIN_ARTWORK_BYTES;
}

// A sidecar that exists and parses as JSON; nothing otherwise.
std::optional<Json> read_sidecar(const fs::path& file) {
    const std::optional<std::string> text = try_read_file(file);
    if (!text) return std::nullopt;
    // Parsing without exceptions yields a discarded value for broken text, so a damaged sidecar
    // acts like a missing one and map_provenance goes on to its next place.
    Json doc = Json::parse(*text, nullptr, false);
    if (doc.is_discarded()) return std::nullopt;
    return doc;
}

// A missing key, a document that is not an object and a stored null all come back as null, so
// callers can read a sidecar without checking its shape first.
Json member(const Json& doc, const char* key) {
    if (!doc.is_object()) return nullptr;
    const auto it = doc.find(key);
    return it == doc.end() ? Json() : *it;
}

// The truth of a JSON value as a loosely typed reader takes it.
bool truthy(const Json& value) {
    // Zero and empty strings, arrays or objects are false. A non-empty string is true whatever it
    // says, so a quoted "false" counts as true.
    if (value.is_null()) return false;
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number_integer()) return value.get<long long>() != 0;
    if (value.is_number()) return value.get<double>() != 0.0;
    if (value.is_string() || value.is_array() || value.is_object()) return !value.empty();
    return false;
}

Json count_or_zero(const Json& value) { return value.is_null() ? Json(0) : value; }

// The outcome is kept for the life of the process: after a failed start, image_resolution keeps
// answering "?".
bool start_vips() {
    // libvips wants one start-up call per process; vips_init is idempotent.
    static const bool started = vips_init("helmdeck") == 0;
    return started;
}

}  // namespace

std::string zone_display_name(long long id, const std::map<long long, std::string>& canonical_names) {
    const auto it = canonical_names.find(id);
    // An empty canonical name is passed over like a missing one, so the built-in tables still get
    // their chance to name the map.
    if (it != canonical_names.end() && !it->second.empty()) return it->second;
    if (const auto name = instance_map_name(id)) return std::string(*name);
    if (const auto name = zozezod_only_name(id)) return std::string(*name);
    if (const ZoneFolder* row = zone_folder(id)) return std::string(row->name);
    return "map " + std::to_string(id);
}

MapFolders MapFolders::from_paths(const Paths& paths) {
    MapFolders f;
    if (paths.kind == BuildKind::Installed) {
        f.writable_hires = paths.workspace / "assets" / "maps_hires";
        f.writable_lores = paths.workspace / "assets" / "maps";
        f.packaged_hires = paths.pkg_dir / "assets" / "maps_hires";
        f.packaged_lores = paths.pkg_dir / "assets" / "maps";
    } else {
        // The package folders are already the writable ones here, so the packaged members stay
        // unset and map_image_path does not search the same place twice.
        f.writable_hires = paths.pkg_dir / "assets" / "maps_hires";
        f.writable_lores = paths.pkg_dir / "assets" / "maps";
    }
    f.dev_fallback = paths.workspace / DEV_FALLBACK;
    return f;
}

std::optional<fs::path> map_image_path(const MapFolders& folders, long long map_id, bool hires) {
    const std::string jpg = std::to_string(map_id) + ".jpg";
    std::vector<fs::path> candidates;
    // The flag gates only this folder; a packaged hi-res picture is still a candidate when hires
    // is false, but after the writable lo-res one.
    if (hires) candidates.push_back(folders.writable_hires / jpg);
    candidates.push_back(folders.writable_lores / jpg);
    if (folders.packaged_hires) candidates.push_back(*folders.packaged_hires / jpg);
    if (folders.packaged_lores) candidates.push_back(*folders.packaged_lores / jpg);
    candidates.push_back(folders.dev_fallback / jpg);
    // The PNG comes last, so a large enough JPEG in an earlier candidate folder wins over it.
    candidates.push_back(folders.writable_lores / (std::to_string(map_id) + ".png"));
    for (const fs::path& candidate : candidates)
        if (counts_as_artwork(candidate)) return candidate;
    return std::nullopt;
}

std::string image_resolution(const fs::path& file) {
    if (!start_vips()) return "?";
    // Through a source, so that the path is never parsed for "[options]";
    // only the header is read.
    VipsSource* source = vips_source_new_from_file(file.c_str());
    if (!source) {
        // The library collects messages in a shared error buffer; clearing it keeps this failure
        // out of a later error text.
        vips_error_clear();
        return "?";
    }
    VipsImage* image = vips_image_new_from_source(source, "", nullptr);
    // The image holds its own reference to the source, so ours can go at once, whether or not the
    // load succeeded.
    g_object_unref(source);
    if (!image) {
        vips_error_clear();
        return "?";
    }
    const std::string res = std::to_string(vips_image_get_width(image)) + "x" +
                            std::to_string(vips_image_get_height(image));
    g_object_unref(image);
    return res;
}

MapImageInfo map_image_info(const MapFolders& folders, long long map_id) {
    MapImageInfo info;
    info.path = map_image_path(folders, map_id);
    if (info.path) info.res = image_resolution(*info.path);
    return info;
}

MapProvenance map_provenance(const MapFolders& folders, long long map_id) {
    MapProvenance p;
    const std::optional<fs::path> art = map_image_path(folders, map_id);
    const std::string sidecar_name = std::to_string(map_id) + ".prov.json";
    // The writable lo-res sidecar is taken even when the artwork lies in another folder. Only if
    // it is missing or unreadable is the one beside the artwork tried: for "12.jpg" the extension
    // is swapped, giving "12.prov.json".
    std::optional<Json> sidecar = read_sidecar(folders.writable_lores / sidecar_name);
    if (!sidecar && art) sidecar = read_sidecar(fs::path(*art).replace_extension(".prov.json"));

    // Both a picture and a matching source value are needed. A sidecar without a picture leaves
    // the source unset, and a picture whose sidecar names another source, or none, falls to the
    // classic branch.
    if (art && sidecar && member(*sidecar, "source") == SOURCE_CLIENT) {
        p.source = SOURCE_CLIENT;
        p.client_tiles = member(*sidecar, "clientTiles");
        p.absent_tiles = member(*sidecar, "absentTiles");
        p.complete = truthy(member(*sidecar, "complete"));
        p.build = member(*sidecar, "build");
        p.path = art;
    } else if (art) {
        p.source = SOURCE_CLASSIC;
        p.path = art;
    }
    return p;
}

// Missing tile counts are shown as 0 rather than null. The complete flag alone picks the wording,
// so a partial label can appear with 0 missing tiles when the sidecar lacks the count.
std::string map_source_label(const MapProvenance& p, const Translator& tr) {
    if (p.source == SOURCE_CLIENT) {
        if (p.complete) return tr.tr("map.src_client_full", {{"n", count_or_zero(p.client_tiles)}});
        return tr.tr("map.src_client_partial",
                     {{"n", count_or_zero(p.client_tiles)}, {"missing", count_or_zero(p.absent_tiles)}});
    }
    if (p.source == SOURCE_CLASSIC) return tr.tr("map.src_classic");
    return tr.tr("map.src_none");
}

std::string map_source_label(const MapFolders& folders, long long map_id, const Translator& translator) {
    return map_source_label(map_provenance(folders, map_id), translator);
}

CanonicalMaps canonical_maps(const GameDataSnapshot& game_data) {
    CanonicalMaps out;
    for (const auto& [id, name] : game_data.zones.u2n.ordered()) out.zone_names.emplace_back(id, name);
    for (const auto& [_, pair] : game_data.endpoints) {
        // Either end of a pair may be absent or carry no map id; the set drops repeated ids.
        if (pair.pickup && pair.pickup->mapID) out.endpoint_maps.insert(*pair.pickup->mapID);
        if (pair.turnin && pair.turnin->mapID) out.endpoint_maps.insert(*pair.turnin->mapID);
    }
    return out;
}

std::vector<long long> all_known_ids(const CanonicalMaps& canonical) {
    // The set both removes ids present in several lists and gives the ascending order that the
    // report rows inherit.
    std::set<long long> ids(canonical.endpoint_maps.begin(), canonical.endpoint_maps.end());
    for (const ZoneFolder& row : ZONE_FOLDERS) ids.insert(row.map_id);
    for (const NamedMap& row : ZOZEZOD_ONLY) ids.insert(row.map_id);
    for (const auto& [id, _] : canonical.zone_names) ids.insert(id);
    return {ids.begin(), ids.end()};
}

std::map<long long, fs::path> supported_maps(const MapFolders& folders, const CanonicalMaps& canonical) {
    std::map<long long, fs::path> out;
    for (const long long id : all_known_ids(canonical))
        if (const auto art = map_image_path(folders, id)) out.emplace(id, *art);
    return out;
}

OrderedJson coverage_report(const MapFolders& folders, const CanonicalMaps& canonical, const Translator& tr,
                            const fs::path& reports_dir) {
    std::map<long long, std::string> names;
    for (const auto& [id, name] : canonical.zone_names) names.emplace(id, name);  // the first name of an id

    OrderedJson rows = OrderedJson::array();
    OrderedJson missing = OrderedJson::array();
    OrderedJson zone_missing = OrderedJson::array();
    long long have = 0, zone_have = 0, zone_total = 0, classic_zones = 0;

    for (const long long id : all_known_ids(canonical)) {
        const MapProvenance prov = map_provenance(folders, id);
        const bool has_art = prov.path.has_value();
        const bool instance = instance_map_name(id).has_value();
        std::string source;
        // The order of the tests matters. An instance keeps its own label even with artwork, and
        // artwork comes before the table lookups. Without artwork, a zone with a folder row is
        // labelled classic, naming where its art would come from, so source alone does not prove
        // that a picture exists.
        if (instance)
            source = "instance-interior";
        else if (has_art)
            source = prov.source.value_or(SOURCE_CLASSIC);
        else if (zozezod_only_name(id))
            source = "zozezod-custom";
        else if (zone_folder(id))
            source = SOURCE_CLASSIC;
        else
            source = "unknown";

        OrderedJson row;
        row["mapID"] = id;
        row["zone"] = zone_display_name(id, names);
        row["hasArt"] = has_art;
        row["path"] = has_art ? OrderedJson(prov.path->string()) : OrderedJson();
        row["source"] = source;
        // Json and OrderedJson are different types; the value crosses over as text, and null stays
        // null.
        row["clientTiles"] = OrderedJson::parse(prov.client_tiles.dump());
        row["res"] = has_art ? OrderedJson(image_resolution(*prov.path)) : OrderedJson();

        if (has_art) ++have;
        if (!instance) {
            ++zone_total;
            if (has_art) ++zone_have;
            // has_art is tested again because a zone without a picture can also carry the classic
            // label.
            if (has_art && source == SOURCE_CLASSIC) ++classic_zones;
        }
        if (!has_art) {
            // These copies must be made before the row is moved into rows below. Instances enter
            // the full missing list but not the zone one.
            missing.push_back(row);
            if (!instance) zone_missing.push_back(row);
        }
        rows.push_back(std::move(row));
    }

    std::string summary = tr.tr("map.coverage", {{"have", zone_have}, {"total", zone_total}});
    if (!zone_missing.empty()) {
        summary += "  " + tr.tr("map.missing_list") + ": ";
        // Names at most 12 zones: with 15 missing, the first 12 by id are listed and the ellipsis
        // stands for the other 3.
        for (std::size_t i = 0; i < zone_missing.size() && i < SUMMARY_MISSING_NAMES; ++i) {
            if (i) summary += ", ";
            summary += zone_missing[i]["zone"].get<std::string>() + " (" +
                       std::to_string(zone_missing[i]["mapID"].get<long long>()) + ")";
        }
        if (zone_missing.size() > SUMMARY_MISSING_NAMES) summary += " …";
    }
    if (classic_zones > 0) summary += "  " + tr.tr("map.coverage_classic", {{"n", classic_zones}});

    OrderedJson report;
    report["have"] = have;
    // The size has to be read before rows is moved into the report.
    report["total"] = static_cast<long long>(rows.size());
    report["zoneHave"] = zone_have;
    report["zoneTotal"] = zone_total;
    report["rows"] = std::move(rows);
    report["missing"] = std::move(missing);
    report["zoneMissing"] = std::move(zone_missing);
    report["summary_text"] = summary;

    try {
        write_file_atomic(reports_dir / COVERAGE_FILE_NAME, pretty_json(report, 1, true));
    } catch (const std::exception&) {
        // The report is still returned; the file is a convenience copy.
    }
    return report;
}

}  // namespace helmdeck
