#pragma once
// Reading a route bundle one piece at a time: the top-level members in
// their order, the routes of its `routes` list one route object at a time,
// so a bundle of several hundred megabytes is never held whole as a
// document. The file is mapped, each piece's extent found by a scanner
// (strings and nesting only, at most BUNDLE_MAX_DEPTH levels) and parsed on
// its own with key order kept.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

// A bundle that is not one JSON object with a `routes` list of objects.
HELMDECK_ERROR_TYPE(RouteBundleError, ValueError);

inline constexpr std::size_t BUNDLE_MAX_DEPTH = 128;

struct BundleVisitor {
    // Every top-level member but `routes`, in file order.
    std::function<void(const std::string& key, OrderedJson&& value)> member;
    // Where `routes` stands among the members, before its first route.
    std::function<void()> routes_begin;
    // Each route object with its text as the file holds it (valid during the
    // call). Without it the routes are stepped over, not parsed.
    std::function<void(OrderedJson&& route, std::string_view raw)> route;
    // Without `route`: each route's text alone, unparsed (valid during the
    // call); a reader that parses only the routes it needs.
    std::function<void(std::string_view raw)> raw_route;
};

// Throws RouteBundleError for malformed text, a `routes` that is missing,
// repeated or not a list, or a route that is not an object.
void visit_bundle_text(std::string_view text, const BundleVisitor& visitor, const std::string& where = "route bundle");
// The same over a file; IoError when it cannot be read.
void visit_bundle_file(const std::filesystem::path& file, const BundleVisitor& visitor);

// A whole bundle in memory (small bundles: tests, the driver's output).
OrderedJson read_bundle_file(const std::filesystem::path& file);
OrderedJson read_bundle_text(std::string_view text, const std::string& where = "route bundle");

}  // namespace helmdeck
