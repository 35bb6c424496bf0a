/*
 * Loads a frozen route bundle, appends accepted candidates to it as a patch layer, and checks that
 * no section lost entries on the way. The order matters: `count_sections` has to run on the bundle
 * before `apply_phase2_patch` changes it in place, and `compare_route_quality` then sets those
 * counts against the patched bundle. Existing layers are left as they are, since a patch is only
 * added at the end of the list.
 */
#include "helmdeck/phase2/phase2_bundle.hpp"

#include <algorithm>
#include <map>

#include "helmdeck/online/provider_fetch.hpp"
#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/mapped_file.hpp"

namespace fs = std::filesystem;

namespace helmdeck {

namespace {

std::size_t element_count(const OrderedJson& value) {
    return value.is_array() || value.is_object() ? value.size() : 0;
}

// Object keys must be text, so the number 123 becomes "123" and shares its key with the string
// "123".
std::string qid_text(const OrderedJson& qid) {
    if (qid.is_string()) return qid.get<std::string>();
    return qid.dump();
}

OrderedJson member_or_null(const OrderedJson& candidate, const char* key) {
    if (!candidate.is_object()) return nullptr;
    const auto it = candidate.find(key);
    return it == candidate.end() ? OrderedJson(nullptr) : *it;
}

// The apps of the newest phase-2 layer of a layer list, when there is one.
const OrderedJson* newest_phase2_apps(const OrderedJson& layers) {
    // Layers are appended, so the newest stands last and the walk runs backwards. The first match
    // decides: if it has no `apps`, older layers are not consulted. The returned pointer refers
    // into `layers` and lives no longer than it does.
    if (!layers.is_array()) return nullptr;
    for (auto it = layers.rbegin(); it != layers.rend(); ++it)
        if (it->is_object() && it->value("kind", OrderedJson()) == PHASE2_PATCH_KIND) {
            const auto apps = it->find("apps");
            return apps == it->end() ? nullptr : &*apps;
        }
    return nullptr;
}

}  // namespace

OrderedJson load_frozen_bundle(const fs::path& bundle_path) {
    std::error_code ec;
    if (!fs::is_regular_file(bundle_path, ec))
        throw FileNotFoundError("do not find frozen route bundle: " + bundle_path.string());
    // An empty file is refused before the mapping and gets its own message instead of a parse
    // error.
    if (fs::file_size(bundle_path, ec) == 0) throw ValueError("frozen route bundle is empty: " + bundle_path.string());
    const MappedFile file(bundle_path);
    OrderedJson bundle;
    try {
        bundle = OrderedJson::parse(file.text().begin(), file.text().end());
    } catch (const OrderedJson::exception& e) {
        // Callers see the project's own ValueError with the path in it, not the JSON library's
        // exception.
        throw ValueError("frozen route bundle is not JSON: " + bundle_path.string() + ": " + e.what());
    }
    if (!bundle.is_object()) throw ValueError("frozen route bundle is not a JSON object: " + bundle_path.string());
    return bundle;
}

OrderedJson phase2_patch_layer(const OrderedJson& accepted) {
    if (!accepted.is_array()) throw ValueError("the accepted candidates are not a list");
    OrderedJson apps = OrderedJson::object();
    for (const auto& c : accepted) {
        OrderedJson app = OrderedJson::object();
        app["eligible"] = true;
        app["minLevel"] = member_or_null(c, "minLevel");
        app["faction"] = member_or_null(c, "faction");
        app["prereq"] = member_or_null(c, "prereq");
        app["evidence"] = member_or_null(c, "provenance");
        // A quest accepted twice keeps one entry, holding the later candidate's values.
        apps[qid_text(member_or_null(c, "qid"))] = std::move(app);
    }
    OrderedJson layer = OrderedJson::object();
    layer["kind"] = PHASE2_PATCH_KIND;
    layer["policy"] = PHASE2_PATCH_POLICY;
    layer["apps"] = std::move(apps);
    return layer;
}

void apply_phase2_patch(OrderedJson& bundle, const OrderedJson& accepted) {
    // Built before the bundle is touched, so an `accepted` that is no list throws with the bundle
    // unchanged.
    OrderedJson layer = phase2_patch_layer(accepted);
    // Indexing creates a missing `patchLayers` as null, which the next line turns into an empty
    // list; an explicit null is treated alike.
    OrderedJson& layers = bundle["patchLayers"];
    if (layers.is_null()) layers = OrderedJson::array();
    if (!layers.is_array()) throw ValueError("patchLayers of the frozen route bundle is not a list");
    layers.push_back(std::move(layer));
}

SectionCounts count_sections(const OrderedJson& bundle) {
    SectionCounts out;
    const auto sections = bundle.find("sections");
    // A bundle without a `sections` object is counted by its own top-level keys. Scalar values
    // count as 0 and so can never appear shrunken.
    const OrderedJson& map = (sections != bundle.end() && sections->is_object()) ? *sections : bundle;
    if (!map.is_object()) return out;
    out.reserve(map.size());
    for (const auto& [key, value] : map.items()) out.emplace_back(key, element_count(value));
    return out;
}

OrderedJson compare_route_quality(const SectionCounts& before, const OrderedJson& after) {
    std::size_t added = 0;
    const OrderedJson* apps = nullptr;
    if (after.is_object()) {
        // `patches` is looked at only when `patchLayers` yields no phase-2 apps.
        if (const auto layers = after.find("patchLayers"); layers != after.end()) apps = newest_phase2_apps(*layers);
        if (!apps)
            if (const auto patches = after.find("patches"); patches != after.end()) apps = newest_phase2_apps(*patches);
    }
    if (apps) added = element_count(*apps);
    return compare_section_counts(before, count_sections(after), added);
}

OrderedJson compare_section_counts(const SectionCounts& before, const SectionCounts& after, std::size_t added) {
    std::map<std::string, std::size_t> after_counts;
    for (auto& [key, count] : after) after_counts[key] = count;
    std::vector<std::string> shrunk;
    for (const auto& [key, count] : before) {
        const auto it = after_counts.find(key);
        // A section that has vanished counts as 0, so it is reported if it held anything before.
        // With a: 3, b: 2, c: 0 before and a: 3, b: 1 after, only b is shrunken and the verdict is
        // BLOCK. Sections found only in `after` are not looked at.
        const std::size_t now = it == after_counts.end() ? 0 : it->second;
        if (now < count) shrunk.push_back(key);
    }
    std::sort(shrunk.begin(), shrunk.end());
    // `unique` drops only neighbouring repeats, so it relies on the sort above.
    shrunk.erase(std::unique(shrunk.begin(), shrunk.end()), shrunk.end());

    OrderedJson out = OrderedJson::object();
    out["shrunkSections"] = shrunk;
    // Reported for information; the verdict depends on the shrunken sections alone.
    out["addedEligible"] = added;
    out["verdict"] = shrunk.empty() ? "OK" : "BLOCK";
    return out;
}

}  // namespace helmdeck
