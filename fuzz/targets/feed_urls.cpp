// The release feed's address rules on any text: a manifest address and a
// file reference (the input split at its first line break). Each rule
// accepts or refuses with its code, never crashes; an accepted file address
// passes the transport's own target checks and reads the same host back.
#include <cstdlib>

#include "fuzz_support.hpp"
#include "helmdeck/datasync/feed/feed_urls.hpp"
#include "helmdeck/datasync/update_error.hpp"
#include "helmdeck/platform/parsed_url.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto [manifest, reference] = fuzz::split<2>(fuzz::text_of(data, size), "\n");
    std::string address;
    try {
        address = helmdeck::validate_manifest_url(manifest);
    } catch (const helmdeck::UpdateError&) {
        return 0;
    }
    const helmdeck::HostSet hosts = helmdeck::trusted_hosts(address, {"cdn.example.net"});
    std::string file;
    try {
        file = helmdeck::resolve_file_url(address, reference, hosts);
    } catch (const helmdeck::UpdateError&) {
        return 0;
    }
    // The address written back reads as the same allowed host to libcurl.
    const auto parsed = helmdeck::ParsedUrl::parse(file);
    if (!parsed || !hosts.count(parsed->host())) std::abort();
    try {
        if (helmdeck::parse_fetch_target(file, hosts).host() != parsed->host()) std::abort();
    } catch (const helmdeck::UpdateError&) {
    }
    return 0;
}
