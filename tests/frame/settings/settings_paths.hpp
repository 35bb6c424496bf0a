#pragma once
// The workspace paths the settings tests use: every root below one scratch folder.

#include "helmdeck/frame/paths.hpp"
#include "helpers/scratch_dir.hpp"

inline helmdeck::Paths paths_in(const ScratchDir& dir) {
    helmdeck::PathRoots roots;
    roots.workspace = dir / "ws";
    roots.pkg_dir = dir / "pkg";
    roots.repo_root = dir / "repo";
    roots.install_root = roots.workspace;
    return helmdeck::Paths::from_roots(roots);
}
