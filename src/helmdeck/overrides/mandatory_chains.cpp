/*
 * Turns the progression document, grouped by chain, into a map that answers by quest id.
 * `load_mandatory_qids` reads and parses the file, then hands the document to
 * `mandatory_qids_from_json`, which copies each group's record under every member it can read as
 * an id. Text that is no JSON is an error, while JSON of another shape merely yields an empty map.
 */
#include "helmdeck/overrides/mandatory_chains.hpp"

#include <system_error>

#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/json/json_number.hpp"
#include "helmdeck/support/json/json_reader.hpp"

namespace fs = std::filesystem;

namespace helmdeck {

namespace {

// A group without an id arrives here as null and gets the text "None"; ids that are not strings
// keep their JSON form, so 12 becomes "12".
std::string id_text(const Json& id) {
    if (id.is_string()) return id.get<std::string>();
    if (id.is_null()) return "None";
    return canonical_json(id);
}

std::optional<std::int64_t> member_qid(const Json& v) {
    if (v.is_string()) return int64_from_digits(v.get<std::string>());
    return int64_from_json(v, JsonReals::whole);
}

}  // namespace

MandatoryQids mandatory_qids_from_json(const Json& document) {
    MandatoryQids out;
    if (!document.is_object()) return out;
    const auto groups = document.find("groups");
    if (groups == document.end() || !groups->is_array()) return out;
    for (const Json& g : *groups) {
        if (!g.is_object()) continue;
        MandatoryGroup group;
        group.id = id_text(g.value("id", Json()));
        if (const auto cls = g.find("class"); cls != g.end() && cls->is_string()) group.cls = cls->get<std::string>();
        if (const auto races = g.find("races"); races != g.end() && races->is_array())
            for (const Json& r : *races)
                if (r.is_string()) group.races.push_back(r.get<std::string>());
        const auto members = g.find("members");
        if (members == g.end() || !members->is_array()) continue;
        // Assignment overwrites, so the last group wins: with members [5, 7] in group A and [7] in
        // a later group B, 5 maps to A and 7 to B.
        for (const Json& m : *members)
            if (const std::optional<std::int64_t> qid = member_qid(m)) out[*qid] = group;
    }
    return out;
}

MandatoryQids load_mandatory_qids(const fs::path& repo_root) {
    const fs::path file = repo_root / MANDATORY_PROGRESSION_FILE;
    std::error_code ec;
    if (!fs::exists(file, ec)) return {};
    const std::optional<Json> document = read_json_bounded(read_file(file, MANDATORY_PROGRESSION_MAX_BYTES));
    if (!document) throw ValueError("the mandatory progression file is not valid JSON: " + file.string());
    return mandatory_qids_from_json(*document);
}

}  // namespace helmdeck
