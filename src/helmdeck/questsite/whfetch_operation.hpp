#pragma once
// The "whfetch" operation: one quest-site collection (gather) on the
// runner, started by the import dialog, which alone receives its value, a
// StagedImport. The tooltip fetcher comes from the feature's service, so a
// test or the self-check can put another fetcher in its place.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "helmdeck/frame/operation_descriptor.hpp"
#include "helmdeck/questsite/import_build.hpp"

namespace helmdeck {

// What one start collects: the quest, and the saved page or pasted text
// when the player brought one (the tooltip is fetched in every case).
struct WhFetchRequest {
    std::int64_t qid = 0;
    std::optional<std::string> html;
    std::optional<std::string> text;
};
OperationArgs whfetch_args(WhFetchRequest request);
// "wowhead: quest 123", or "wowhead: parse qid 123" with a page or text.
std::string whfetch_progress_text(const WhFetchRequest& request);

// The quest-site import feature of one window: the tooltip fetcher every
// collection uses (the real fetch unless a test or the self-check says).
class QuestSiteImports {
public:
    explicit QuestSiteImports(TooltipFetcher fetcher = tooltip_fetcher()) : fetcher_(std::move(fetcher)) {}
    const TooltipFetcher& fetcher() const { return fetcher_; }

private:
    TooltipFetcher fetcher_;
};

// `fetcher` gives the fetcher of the window's QuestSiteImports at each start.
OperationDescriptor whfetch_operation(std::function<TooltipFetcher()> fetcher);

}  // namespace helmdeck
