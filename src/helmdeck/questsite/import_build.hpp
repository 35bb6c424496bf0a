#pragma once
// Staging a quest-site import: the parsed fields of one source into a
// staged import with its provenance (build_import); the collection over
// the sources the player brought and the tooltip (gather); and the raw pins
// of a staged import into markers (promote_pins).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "helmdeck/discovery/review/tooltip_fetch.hpp"
#include "helmdeck/questsite/page/parsed_fields.hpp"
#include "helmdeck/questsite/staged_import.hpp"

namespace helmdeck {

// A quest id to its tooltip, as fetch_tooltip answers (a failure is a reason).
using TooltipFetcher = std::function<TooltipFetch(std::int64_t qid)>;
// The real fetch with the given options.
TooltipFetcher tooltip_fetcher(TooltipFetchOptions options = {});
// A fetcher that always fails with `reason` ("off" for the self-check).
TooltipFetcher failing_fetcher(std::string reason);

StagedImport build_import(std::optional<std::int64_t> qid, const std::string& kind, std::string_view raw,
                          const ParsedFields& fields, const std::optional<std::string>& url = std::nullopt);

StagedImport gather(std::int64_t qid, const TooltipFetcher& fetcher,
                    const std::optional<std::string>& extra_html = std::nullopt,
                    const std::optional<std::string>& extra_text = std::nullopt);

void promote_pins(StagedImport& staged, const MarkerMaps& known_maps);

}  // namespace helmdeck
