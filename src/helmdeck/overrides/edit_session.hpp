#pragma once
// The edit session: turns the author's request into ledger edits in two
// steps. `preview` gives each requested quest a verdict ("OK", "REVIEW",
// "BLOCK") with reason codes after resolving its real profiles, bands,
// endpoints and prerequisites; `commit` previews again and adds one edit
// per accepted quest to the window's ledger, or nothing at all. It changes
// the ledger in memory only (the caller saves it) and never rebuilds a
// route. Runs on the window thread; the ledger's lock is held for each
// preview and commit, so a commit is one step for every other reader.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "helmdeck/overrides/edit_spec.hpp"
#include "helmdeck/overrides/ledger_service.hpp"
#include "helmdeck/overrides/mandatory_chains.hpp"
#include "helmdeck/overrides/quest_lookup.hpp"
#include "helmdeck/routebundle/patch_cells.hpp"

namespace helmdeck {

struct EditSessionOptions {
    // The addon repository, for its mandatory class-chain groups.
    std::filesystem::path repo_root;
    // The frozen official bundle's patch cells, asked for on the first
    // preview that reaches the patch step; a failure (or none given) means
    // no cell is patch-protected.
    std::function<std::shared_ptr<const PatchCells>()> patch_cells;
    LedgerClock clock = stamps::now;
};

struct PastedItem {
    std::int64_t qid = 0;
    std::string name;
    std::string endpoint;  // missingWaypoint items: the index's endpoint status
};

struct ClassifiedPaste {
    std::vector<PastedItem> ok;
    std::vector<std::int64_t> unknown;
    std::vector<std::string> badTokens;
    std::vector<PastedItem> missingWaypoint;
};

OrderedJson to_json(const ClassifiedPaste& paste);

class EditSession {
public:
    // Reads the mandatory class-chain map at once; a file that is not JSON
    // fails the construction.
    EditSession(QuestRowLookup lookup, LedgerService& ledger, EditSessionOptions options);

    ClassifiedPaste classify_paste(std::string_view text) const;
    EditPreview preview(const EditSpec& spec);
    CommitResult commit(const EditSpec& spec, bool allow_partial = false);

    const MandatoryQids& mandatory() const { return mandatory_; }

private:
    EditPreview preview_on(const EditSpec& spec, const OverrideLedger& ledger);
    PreviewRow preview_row(const EditSpec& spec, std::int64_t qid, const std::vector<OverrideEdit>& active);
    const PatchCells& cells();

    QuestRowLookup lookup_;
    LedgerService& ledger_;
    EditSessionOptions options_;
    MandatoryQids mandatory_;
    std::vector<Profile> profiles_ = legal_profiles();
    std::shared_ptr<const PatchCells> cells_;
};

// The endpoint summary of an index row.
EndpointSummary endpoint_summary(const QuestIndexRow& row);

}  // namespace helmdeck
