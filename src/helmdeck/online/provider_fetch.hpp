#pragma once
// Downloads of the online check, all through the one HTTPS client: a GET
// with retries (`fetch_url`), the newest commit of a repository from the
// code-hosting site's metadata service (`latest_commit`) and a file pinned
// at a commit from its raw-file host (`download_raw`).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "helmdeck/platform/https_client.hpp"
#include "helmdeck/support/errors.hpp"

namespace helmdeck {

// A download that failed (after its retries, or refused outright).
HELMDECK_ERROR_TYPE(ConnectionError, HelmdeckError);
HELMDECK_ERROR_TYPE(FileNotFoundError, HelmdeckError);

inline constexpr std::chrono::seconds HTTP_TIMEOUT{15};  // to connect, and without a byte
inline constexpr int HTTP_RETRIES = 3;
inline constexpr const char* HTTP_USER_AGENT = "Wayloft-Tarnvale/1.0";
// The most one provider may download in one check, all files together.
inline constexpr std::uint64_t PROVIDER_BYTE_CAP = 209715200;
// The most a metadata answer may hold.
inline constexpr std::uint64_t METADATA_BYTE_CAP = 4u * 1024 * 1024;

inline constexpr const char* DEFAULT_API_BASE = "https://api.github.com";
inline constexpr const char* DEFAULT_RAW_BASE = "https://raw.githubusercontent.com";

struct FetchContext {
    const HttpsClient* client = nullptr;
    std::string api_base = DEFAULT_API_BASE;  // repository metadata service
    std::string raw_base = DEFAULT_RAW_BASE;  // raw-file host
    // After failed try k (1 or 2) the call waits k times this.
    std::chrono::milliseconds retry_wait{1500};
    // How to wait; empty: the thread sleeps.
    std::function<void(std::chrono::milliseconds)> sleep;
};

// One GET with up to HTTP_RETRIES tries; a network failure, a status
// outside 2xx or a time-out is a failed try. Throws ConnectionError
// "GET <url> failed after 3 tries: <last error>". An answer past `max_bytes`
// or a refused redirect (not https, more than 5 hops) is not retried:
// ConnectionError "GET <url> refused: <reason>". When `sink` is set the body
// goes there (`restart` is called before every try) and the result is empty.
std::string fetch_url(const FetchContext& context, const std::string& url, std::uint64_t max_bytes,
                      const std::function<void(std::string_view)>& sink = {},
                      const std::function<void()>& restart = {});

struct CommitInfo {
    std::string sha;                  // 40 lower-case hex digits
    std::optional<std::string> date;  // committer date, else author date
};

// GET <api>/repos/<repo>/commits?per_page=1. Throws ConnectionError on a
// failed fetch or "no commits reported for <repo>", ValueError when the
// answer is not a list of commits or its sha is not 40 hex digits.
CommitInfo latest_commit(const FetchContext& context, const std::string& repo);

// GET <raw>/<repo>/<sha>/<path> (each segment percent-encoded) into
// `folder` under `file_name`, through "<file_name>.tmp" and a rename; the
// folder is created. Returns the stored file. Nothing is left behind when
// it fails.
std::filesystem::path download_raw(const FetchContext& context, const std::string& repo, const std::string& path,
                                   const std::string& sha, const std::filesystem::path& folder,
                                   const std::string& file_name, std::uint64_t max_bytes);

// The raw-file address of a file at a commit.
std::string raw_file_url(const FetchContext& context, const std::string& repo, const std::string& sha,
                         const std::string& path);

// Each "/"-separated segment percent-encoded (unreserved characters kept).
std::string percent_encode_path(std::string_view path);

std::string sha256_text(std::string_view bytes);

}  // namespace helmdeck
