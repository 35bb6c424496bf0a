// German texts of the translation catalogue, sorted by key (byte order) so
// that a lookup can bisect the table.

#include "helmdeck/translation_tables.hpp"

namespace helmdeck::catalogue {
namespace {

constexpr CatalogueEntry kTexts[] = {
    {"app.title", "Wayloft Helmdeck"},
    {"header.sources.unsupported", " ({n} nicht unterstützt)"},
    {"home.review", "{count} neue Quests prüfen"},
    {"set.language", "Sprache / Language / Jazyk"},
    {"status.cancelled", "Vom Benutzer abgebrochen"},
};

}  // namespace

std::span<const CatalogueEntry> german_texts() { return kTexts; }

}  // namespace helmdeck::catalogue
