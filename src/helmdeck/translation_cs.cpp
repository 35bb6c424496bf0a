// Czech texts of the translation catalogue, sorted by key (byte order) so
// that a lookup can bisect the table.

#include "helmdeck/translation_tables.hpp"

namespace helmdeck::catalogue {
namespace {

constexpr CatalogueEntry kTexts[] = {
    {"app.title", "Wayloft Helmdeck"},
    {"header.sources.unsupported", " ({n} nepodporováno)"},
    {"home.review", "Zkontrolovat {count} nových questů"},
    {"set.language", "Jazyk / Language / Sprache"},
    {"status.cancelled", "Zrušeno uživatelem"},
};

}  // namespace

std::span<const CatalogueEntry> czech_texts() { return kTexts; }

}  // namespace helmdeck::catalogue
