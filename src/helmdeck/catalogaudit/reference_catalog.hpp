#pragma once
// The two files each playable export leaves beside "playable_db.json": the
// complete reference catalogue (every canonical quest with its provenance
// and reference group, plus the quests only sources assert) and the release
// gate, which freezes the hashes of the export and the reference and says,
// fail closed, whether a full route rebuild may rely on the catalogue.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "helmdeck/catalogaudit/catalog_audit.hpp"

namespace helmdeck::catalogaudit {

// The reference body (no time stamp; the content hash covers it).
OrderedJson build_reference_catalog(const GameDataSnapshot& game, const CatalogAudit& audit,
                                    const verification::EvidenceMap* evidence);

OrderedJson reference_record(std::int64_t qid, const CatalogRecord& record, const CatalogAudit& audit,
                             const GameDataSnapshot& game, const verification::EvidenceMap* evidence,
                             const std::string& group);

// SHA-256 hex of the canonical JSON of the body.
std::string content_sha(const OrderedJson& body);

// The file texts: JSON indented by one blank, non-ASCII kept.
std::string reference_file_text(const OrderedJson& body, const std::string& generated, const std::string& sha);
OrderedJson gate_document(const CatalogAudit& audit, const std::string& playable_sha, const std::string& reference_sha,
                          const std::optional<std::string>& previous_sha, const std::string& generated);
std::string gate_file_text(const OrderedJson& gate);

// Each writes its file into the folder (created when missing).
std::pair<std::filesystem::path, std::string> write_reference(const std::filesystem::path& folder,
                                                              const OrderedJson& body, const std::string& generated);
OrderedJson write_gate(const std::filesystem::path& folder, const CatalogAudit& audit, const std::string& playable_sha,
                       const std::string& reference_sha, const std::optional<std::string>& previous_sha,
                       const std::string& generated);

}  // namespace helmdeck::catalogaudit
