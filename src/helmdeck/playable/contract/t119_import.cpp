/*
 * Reads the import in two steps: load_t119 finds and reads the file, then parse_t119 checks its
 * format and copies the fields over. Failures come back as a value with `error` set and `present`
 * false, while a missing file gives a plain default value.
 */
#include "helmdeck/playable/contract/t119_import.hpp"

#include <system_error>

#include "helmdeck/playable/contract/export_contract.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/json/json_reader.hpp"
#include "helmdeck/support/text/checked_number.hpp"

namespace helmdeck::playable {

namespace {
constexpr std::uint64_t T119_FILE_CAP = 256ull * 1024 * 1024;

T119Import unusable(std::string error) {
    T119Import out;
    out.error = std::move(error);
    return out;
}
}  // namespace

std::set<std::int64_t> T119Import::quest_ids() const {
    std::set<std::int64_t> ids;
    if (!records.is_object()) return ids;
    for (const auto& [key, value] : records.items())
        if (auto id = int64_from_digits(key)) ids.insert(*id);
    return ids;
}

T119Import parse_t119(std::string_view text) {
    auto doc = read_json_bounded(text);
    if (!doc) return unusable("unreadable");
    // The object test must come first because value() throws on anything else. A missing
    // formatVersion reads as null and fails the comparison too.
    if (!doc->is_object() || doc->value("formatVersion", Json()) != Json(std::string(T119_FORMAT)))
        return unusable("formatVersion != " + std::string(T119_FORMAT));
    T119Import out;
    out.present = true;
    // A build that is not a string is kept as its JSON text, so the number 12345 becomes "12345".
    if (auto b = doc->find("build"); b != doc->end() && !b->is_null())
        out.build = b->is_string() ? b->get<std::string>() : b->dump();
    if (auto c = doc->find("capturedAt"); c != doc->end()) out.capturedAt = *c;
    // Missing or malformed records leave the empty object in place, and the import still counts as
    // present.
    if (auto r = doc->find("records"); r != doc->end() && r->is_object()) out.records = *r;
    return out;
}

T119Import load_t119(const std::filesystem::path& file) {
    std::error_code ec;
    // With the error code this call does not throw; a path that cannot be checked counts as a
    // missing file.
    if (!std::filesystem::exists(file, ec)) return {};
    try {
        return parse_t119(read_file(file, T119_FILE_CAP));
    } catch (const std::exception&) {
        return unusable("unreadable");
    }
}

}  // namespace helmdeck::playable
