#pragma once
// The reference route-bundle index: the program's earlier bundle reader
// (a brace-counting window, then a separate event parse of each object),
// kept here as the oracle of the agreement test. Same rules and texts as
// the index in coverage/. Not used by the program.

#include <filesystem>
#include <functional>
#include <string_view>

#include "helmdeck/coverage/official_coverage_build.hpp"

namespace helmdeck::coverage_reference {

void stream_route_objects(const std::filesystem::path& bundle,
                          const std::function<void(std::string_view)>& on_object,
                          const BundleReaderLimits& limits = {});
RouteFacts read_route_facts(std::string_view object_text);
CoverageIndex build_coverage_index(const std::filesystem::path& bundle, const BundleReaderLimits& limits = {});

}  // namespace helmdeck::coverage_reference
