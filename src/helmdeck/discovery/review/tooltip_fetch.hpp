#pragma once
// One bounded request to the quest site's tooltip service for one quest,
// asked for only by the user (a manual pass or a quest-site import). No
// retry, no cache, no state: a failure is a reason text, never an
// exception.
//
// Reasons: "http_<status>" (a status other than 200, or an empty body),
// "net_<errno>" (a network failure that the system numbered), "net_err"
// (any other failure of the transfer, a refused redirect included),
// "bad_json" and "empty_tooltip".

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

class HttpsClient;

// The address of one quest's tooltip JSON ("{qid}" stands for the quest
// id), and its host and path parts.
inline constexpr const char* TOOLTIP_URL = "https://nether.wowhead.com/tooltip/quest/{qid}?dataEnv=8&locale=0";
inline constexpr const char* TOOLTIP_HOST = "https://nether.wowhead.com";
inline constexpr const char* TOOLTIP_PATH = "/tooltip/quest/{qid}?dataEnv=8&locale=0";
inline constexpr const char* UA = "WayloftHK/1.0 (private QA; +wowhead fair-use single-page fetch)";
inline constexpr std::chrono::seconds TIMEOUT{20};
inline constexpr std::uint64_t TOOLTIP_READ_CAP = 4ull * 1024 * 1024;

struct TooltipFetchOptions {
    // Scheme and host the path is put after; tests name their loopback
    // server here.
    std::string base = TOOLTIP_HOST;
    // The HTTPS client; none: one that trusts the system's store.
    const HttpsClient* client = nullptr;
    // Time to connect, and the longest stretch without a received byte.
    std::chrono::milliseconds timeout = TIMEOUT;
    // Polled during the transfer; true ends it (reason "net_err").
    std::function<bool()> should_stop;
};

// The address of one quest's tooltip: TOOLTIP_URL, or the path at `base`.
std::string tooltip_url(std::int64_t qid, const std::string& base = TOOLTIP_HOST);

struct PageFetch {
    std::optional<std::string> body;    // the body (at most 4 MiB), or none
    std::optional<std::string> reason;  // why there is none
};
// The single request of every fetch: GET with the UA header, redirects
// checked hop by hop (https only, at most 5), the first 4 MiB of the body.
PageFetch fetch_page(const std::string& url, const TooltipFetchOptions& options = {});

struct TooltipFetch {
    std::optional<Json> payload;  // a JSON object with a non-empty name
    std::optional<std::string> reason;
};
TooltipFetch fetch_tooltip(std::int64_t qid, const TooltipFetchOptions& options = {});

}  // namespace helmdeck
