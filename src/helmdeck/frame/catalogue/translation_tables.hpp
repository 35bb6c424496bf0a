#pragma once
// The compiled-in texts of the translation catalogue: one constant table per
// language, each sorted by key in byte order.

#include <span>
#include <string_view>

namespace helmdeck::catalogue {

struct CatalogueEntry {
    std::string_view key;
    std::string_view text;
};

std::span<const CatalogueEntry> english_texts();
std::span<const CatalogueEntry> german_texts();
std::span<const CatalogueEntry> czech_texts();

}  // namespace helmdeck::catalogue
