#pragma once
// The self-check stages' tests: a package folder, a workspace and a
// repository below a scratch folder, and one stage run through the report
// so that a test sees the line the player sees.

#include <filesystem>
#include <sstream>
#include <string>

#include "helmdeck/frame/paths.hpp"
#include "helmdeck/selfcheck/stage_runner.hpp"
#include "helmdeck/selfcheck/selftest_stages.hpp"
#include "helpers/scratch_dir.hpp"

namespace selftest_support {

namespace fs = std::filesystem;

// Paths of "pkg", "workspace" and "repo" below the scratch folder; the
// context's temporary folders go to "tmp".
inline helmdeck::SelftestContext scratch_context(const ScratchDir& dir) {
    helmdeck::PathRoots roots;
    roots.workspace = dir / "workspace";
    roots.pkg_dir = dir / "pkg";
    roots.repo_root = dir / "repo";
    roots.install_root = dir / "workspace";
    helmdeck::SelftestContext context;
    context.paths = helmdeck::Paths::from_roots(roots);
    context.temp_parent = dir / "tmp";
    return context;
}

// The stage's report line without the prefix.
template <class Stage>
std::string line_of(const char* name, Stage&& stage) {
    std::ostringstream out;
    helmdeck::run_stages({{name, std::forward<Stage>(stage)}}, out);
    std::string line = out.str();
    const std::string prefix = helmdeck::SELFTEST_PREFIX;
    if (line.rfind(prefix, 0) == 0) line.erase(0, prefix.size());
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
}

// Whether the folder holds nothing (a missing folder holds nothing).
inline bool empty_folder(const fs::path& folder) {
    std::error_code ec;
    return !fs::exists(folder, ec) || fs::is_empty(folder, ec);
}

}  // namespace selftest_support
