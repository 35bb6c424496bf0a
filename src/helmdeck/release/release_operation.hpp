#pragma once
// The hub's background operation "release": the manifest of the candidate
// files (progress "manifest: {n} files"), the changelog from a copy of the
// window's ledger, the last candidate pass and the staged rebuild report
// when present, and the review ZIP at the default path, read back. Its kept
// value is the ReviewZip; its result page "release".

#include <functional>
#include <memory>
#include <optional>

#include "helmdeck/frame/operation_descriptor.hpp"
#include "helmdeck/release/release_changelog.hpp"
#include "helmdeck/release/release_package.hpp"

namespace helmdeck {

class LedgerService;
struct PrepareResult;

inline constexpr const char* RELEASE_OPERATION = "release";
inline constexpr const char* RELEASE_UNSAVED_LEDGER = "Release: unsaved ledger changes are not in the package";

struct ReleaseHooks {
    // The window's ledger (read on the worker under its own lock).
    std::function<std::shared_ptr<LedgerService>()> ledger;
    // The last candidate pass of this run, or none (read on the window thread).
    std::function<const PrepareResult*()> last_prepare;
};

// The changelog's rebuild totals from the staged "rebuild_report.json", none
// when the file is not there. Throws ValueError for a file that is not a report.
std::optional<RebuildTotals> staged_rebuild_totals(const Paths& paths);

OperationDescriptor release_operation(ReleaseHooks hooks);

}  // namespace helmdeck
