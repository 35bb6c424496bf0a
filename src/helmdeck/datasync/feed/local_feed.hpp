#pragma once
// A feed transport over a folder that holds the tree the feed host serves
// ("db/stable/manifest.json", "db/releases/<dbVersion>/release.json"): feed
// addresses are answered by their path below the folder, so every check of
// the pipeline runs over real published bytes with only the network hop
// replaced. Nothing outside the folder is ever opened, whatever the address
// says.

#include <filesystem>
#include <string>

#include "helmdeck/datasync/feed/fetcher.hpp"

namespace helmdeck {

// 1 to 128 characters, each a letter, a digit, ".", "_" or "-".
bool is_safe_path_segment(std::string_view segment);

class LocalFeedFetch {
public:
    // The root is made absolute with every symbolic link resolved here.
    explicit LocalFeedFetch(const std::filesystem::path& feed_dir);

    // The file's bytes. UpdateError "ERR_FILE_HOST" when allowed hosts are
    // given and the address's host is not one of them (before any file
    // access); the manifest address codes; "ERR_FILE_URL" for a path that
    // holds a NUL, a backslash, "..", an unsafe segment or no segment, or
    // leads outside the root; "ERR_FETCH:NotFound" when no regular file is
    // there; "ERR_TOO_LARGE" for more than `max_bytes`. The host selects
    // nothing; query and fragment are ignored.
    std::string operator()(const std::string& address, const FetchOptions& options) const;

    const std::filesystem::path& root() const { return root_; }

private:
    std::filesystem::path root_;
};

}  // namespace helmdeck
