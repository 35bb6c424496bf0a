#pragma once
// The common file form of the personal stores: one object {kind,
// schemaVersion: 1, <map>: {id: record}} written with sorted keys and
// two-space indentation through the store-file rule. Records keep the
// file's order; other top-level keys of a loaded file are written back.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "helmdeck/support/store/json_store_file.hpp"

namespace helmdeck {

class KeyedRecordFile {
public:
    KeyedRecordFile(std::filesystem::path file, std::string kind, std::string map_key,
                    JsonStoreFile::MoveFunction move = {});

    // The records of the file as (id, record) in file order; empty when the
    // file is missing, unreadable or foreign.
    std::vector<std::pair<std::string, Json>> load();
    // Writes the records (ids unique) with the kept top-level keys.
    void save(const std::vector<std::pair<std::string, Json>>& records);

    const std::filesystem::path& file() const { return file_.file(); }

private:
    JsonStoreFile file_;
    std::string kind_;
    std::string map_key_;
    Json top_level_;  // the loaded top level without the record map
};

}  // namespace helmdeck
