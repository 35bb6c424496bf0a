/*
 * Reads go through imports(), which loads the file once; edits made through its reference stay in
 * memory until save() writes them.
 */
#include "helmdeck/savedvars/character_import_service.hpp"

namespace helmdeck {

CharacterImports& CharacterImportService::imports() {
    if (!store_) store_ = load_imports(file_);
    return *store_;
}

void CharacterImportService::save() {
    if (store_) save_imports(*store_, file_);
}

std::optional<LinkedProgress> CharacterImportService::progress_for(const std::string& profile_id) {
    return progress_for_profile(imports(), profile_id);
}

}  // namespace helmdeck
