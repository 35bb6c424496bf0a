#pragma once
// The fixed values of the release feed: limits, addresses, the channel
// marker's place and the pinned signing keys.

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace helmdeck {

inline constexpr std::size_t MANIFEST_MAX_BYTES = 1048576;   // largest manifest body
inline constexpr std::size_t FILE_MAX_BYTES = 67108864;      // largest declared file size and file body
inline constexpr std::size_t TOTAL_MAX_BYTES = 134217728;    // largest sum of one manifest's sizes
inline constexpr std::size_t MAX_FILES = 32;                 // most file entries in one manifest
inline constexpr int HTTP_TIMEOUT = 30;                      // seconds for connecting and for each read

// The built-in placeholder: a check against it means no feed is configured.
inline constexpr std::string_view DEFAULT_MANIFEST_URL = "https://feed.example.com/stable/manifest.json";
// The local feed answers addresses under a host of the reserved top-level
// domain "invalid", which can never reach the network.
inline constexpr std::string_view LOCAL_FEED_BASE = "https://localfeed.invalid/";
inline constexpr std::string_view LOCAL_FEED_MANIFEST_URL = "https://localfeed.invalid/db/stable/manifest.json";
// The channel marker of official builds, in the packaged "assets" folder.
inline constexpr std::string_view FEED_CHANNEL_PATH = "feed_channel.json";

// Key id to Ed25519 public key (64 hex digits).
using KeyTable = std::map<std::string, std::string, std::less<>>;

// The production signing key of the release feed. Only public keys are
// pinned here; the seeds are kept by the feed operator, never in the tree.
inline const KeyTable TRUSTED_KEYS{
    {"wl-release-key-2026-1", "a9e4af29e0c46728622f11c64cc0a37a86b4550bacf13a20e8209d50722d6e7c"},
};

// The development signing channel, honoured only when the user allows it.
inline const KeyTable DEV_KEYS{
    {"hk15-dev-key-1", "4ca07822e62dddd28dafc20ad602ac38c93913bd61d4e1f88d9a72ab49088d4e"},
};

// "Wayloft-Helmdeck/" and the application version.
inline std::string feed_user_agent(std::string_view app_version) {
    return "Wayloft-Helmdeck/" + std::string(app_version);
}

}  // namespace helmdeck
