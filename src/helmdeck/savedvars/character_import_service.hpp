#pragma once
// The character import store of a workspace as the window holds it: loaded
// on first use and kept, changed and saved on the window thread only.

#include <filesystem>
#include <optional>
#include <string>

#include "helmdeck/savedvars/character_imports.hpp"

namespace helmdeck {

class CharacterImportService {
public:
    // `file`: the store file (imports_path of the workspace's state folder).
    explicit CharacterImportService(std::filesystem::path file) : file_(std::move(file)) {}

    // The store, read on first use.
    CharacterImports& imports();
    // Writes the store back when it has been read; a failure reaches the caller.
    void save();
    // The newest progress of the character linked to the profile, or none.
    std::optional<LinkedProgress> progress_for(const std::string& profile_id);

    const std::filesystem::path& file() const { return file_; }

private:
    std::filesystem::path file_;
    std::optional<CharacterImports> store_;
};

}  // namespace helmdeck
