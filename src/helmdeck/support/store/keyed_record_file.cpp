/*
 * Converts between a list of (id, record) pairs and a JSON object that holds them under one key,
 * next to other top-level fields. Loading remembers those fields and saving merges the records
 * back into them. Call load() before save(), even for a new file, since it fills in `kind` and
 * `schemaVersion`.
 */
#include "helmdeck/support/store/keyed_record_file.hpp"

namespace helmdeck {

// `file_` is initialised before `kind_`, so it gets a copy of `kind`, and only then is the string
// moved.
KeyedRecordFile::KeyedRecordFile(std::filesystem::path file, std::string kind, std::string map_key,
                                 JsonStoreFile::MoveFunction move)
    : file_(std::move(file), kind, std::move(move)), kind_(std::move(kind)), map_key_(std::move(map_key)) {}

std::vector<std::pair<std::string, Json>> KeyedRecordFile::load() {
    std::vector<std::pair<std::string, Json>> records;
    top_level_ = Json::object();
    if (auto doc = file_.load()) {
        const auto it = doc->find(map_key_);
        if (it != doc->end() && it->is_object())
            for (auto entry = it->begin(); entry != it->end(); ++entry)
                records.emplace_back(entry.key(), Json::parse(entry.value().dump()));
        doc->erase(map_key_);
        top_level_ = Json::parse(doc->dump());
    }
    top_level_["kind"] = kind_;
    // A version already in the file is kept; 1 is only the default.
    if (!top_level_.contains("schemaVersion")) top_level_["schemaVersion"] = 1;
    return records;
}

void KeyedRecordFile::save(const std::vector<std::pair<std::string, Json>>& records) {
    Json doc = top_level_;
    Json map = Json::object();
    for (const auto& [id, record] : records) map[id] = record;
    doc[map_key_] = std::move(map);
    file_.save_text(write_json(doc, JsonFormat{.indent = 2, .sort_keys = true}));
}

}  // namespace helmdeck
