#pragma once
// The virtual file system (TVFS) manifests: path to the encoding key of the
// file's first span, nested manifests walked below the path that names them.

#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace helmdeck {

struct TvfsListing {
    std::map<std::string, std::string> paths;  // path -> 9-byte encoding key
    std::vector<std::string> log;              // nested manifests that could not be read
};

struct TvfsSource {
    // The decoded bytes of the block of a (9-byte) encoding key.
    std::function<std::string(std::string_view ekey)> read;
    // The 9-byte keys of every manifest: the root first.
    std::string root_key;
    std::set<std::string> manifest_keys;
};

// Walks the root manifest and every nested manifest it names (each once, at
// most 801 in all). A nested manifest that fails is logged as
// "vfs sub-manifest <path>: <error>" and skipped; a failure of the root
// manifest is thrown.
TvfsListing list_tvfs(const TvfsSource& source);

}  // namespace helmdeck
