#pragma once
// Finds files that an earlier version shipped and that an upgrade installed
// over it left behind. The package carries the list of such obsolete paths,
// "obsolete_package_files.txt"; this only reports which still exist under an
// installation folder and never changes, moves or deletes anything.
//
// Entries are Windows paths relative to the installation folder, written
// with backslashes ("/" in the list is turned into "\"); here they are
// matched with "/" and reported with backslashes. An entry ending in "*" is
// a prefix pattern matched without regard to case.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "helmdeck/frame/paths.hpp"

namespace helmdeck {

// PKG_DIR/assets/obsolete_package_files.txt, else WORKSPACE/packaging/...; nothing when neither exists.
std::optional<std::filesystem::path> obsolete_manifest_path(const Paths& paths);

// The entries in file order; empty without a manifest or when it cannot be read.
std::vector<std::string> load_obsolete_manifest(const std::filesystem::path& manifest);
std::vector<std::string> load_obsolete_manifest(const Paths& paths);

// The installation folder: the executable's folder in an installed build, the workspace in a source tree.
std::filesystem::path install_root(const Paths& paths);

// The manifest's entries found under `root`, in manifest order, each match as
// its path relative to the root with backslashes (the full path when it does
// not lie under the root). Duplicates stay.
std::vector<std::string> scan_install(const std::vector<std::string>& entries, const std::filesystem::path& root);
std::vector<std::string> scan_install(const Paths& paths, const std::filesystem::path& root);

// scan_install of install_root().
std::vector<std::string> scan_self(const Paths& paths);

}  // namespace helmdeck
