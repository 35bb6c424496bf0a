// The local feed's mapping of addresses to files on any address: a file
// inside the feed folder or a refusal with its code; nothing outside the
// folder is ever read (a file beside it holds a marker that must not come
// back).
#include <cstdlib>

#include "fuzz_support.hpp"
#include "helmdeck/datasync/feed/feed_constants.hpp"
#include "helmdeck/datasync/feed/local_feed.hpp"
#include "helmdeck/datasync/update_error.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One feed folder for the whole run: the fetch only reads it.
    static const fuzz::ScratchFolder folder;
    static const helmdeck::LocalFeedFetch fetch = [] {
        folder.write("outside.json", "OUTSIDE");
        folder.write("feed/db/stable/manifest.json", "{}");
        folder.write("feed/db/releases/r.json", "[]");
        return helmdeck::LocalFeedFetch(folder.path() / "feed");
    }();
    const std::string address = std::string(helmdeck::LOCAL_FEED_BASE) + std::string(fuzz::text_of(data, size));
    for (const bool with_hosts : {false, true}) {
        helmdeck::FetchOptions options;
        if (with_hosts) options.allowed_hosts = helmdeck::HostSet{"localfeed.invalid"};
        try {
            if (fetch(address, options) == "OUTSIDE") std::abort();
        } catch (const helmdeck::UpdateError&) {
        }
    }
    return 0;
}
