#pragma once
// Feed trees for the service tests, written by `fixturegen feed` as the
// publisher would, and small edits of their manifest.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "helmdeck/frame/paths.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/json/json_writer.hpp"
#include "helpers/probe_runner.hpp"
#include "helpers/scratch_dir.hpp"

// RFC 8032 section 7.1 TEST 1: the public key of fixturegen's --test-key.
inline constexpr const char* TEST_KEY_ID = "test-key-1";
inline constexpr const char* TEST_PUBLIC_KEY = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";

// Writes a feed below `out`; returns fixturegen's printed summary.
inline helmdeck::Json make_feed(const std::filesystem::path& out, std::vector<std::string> options) {
    std::vector<std::string> args = {"feed", out.string()};
    args.insert(args.end(), options.begin(), options.end());
    const auto result = run_program("fixturegen", args, std::nullopt, std::chrono::seconds(60));
    EXPECT_TRUE(result.ok()) << result.err;
    return helmdeck::Json::parse(result.out);
}

inline std::filesystem::path manifest_file(const std::filesystem::path& feed) {
    return feed / "db" / "stable" / "manifest.json";
}

inline helmdeck::Json read_manifest(const std::filesystem::path& feed) {
    return helmdeck::Json::parse(helmdeck::read_file(manifest_file(feed)));
}

inline void write_manifest(const std::filesystem::path& feed, const helmdeck::Json& manifest, int indent = 2) {
    helmdeck::write_file_atomic(manifest_file(feed), manifest.dump(indent));
}

// The source tree's packaged assets.
inline std::filesystem::path source_assets() {
    return std::filesystem::path(HELMDECK_FIXTURES_DIR).parent_path().parent_path() / "assets";
}

// Paths of a workspace below the scratch folder, with a package folder
// without channel marker and no addon repository.
inline helmdeck::Paths scratch_paths(const ScratchDir& dir) {
    helmdeck::PathRoots roots;
    roots.workspace = dir / "workspace";
    roots.pkg_dir = dir / "pkg";
    roots.repo_root = dir / "no-repo";
    roots.install_root = dir / "workspace";
    return helmdeck::Paths::from_roots(roots);
}
