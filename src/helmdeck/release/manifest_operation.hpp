#pragma once
// The hub's background operation "release_manifest": the candidate manifest
// of the Release Manager page, hashed on the worker through the page's
// shared cache (only the files whose stamp changed are hashed). Its value is
// the ReleaseManifest; its result page "release". It is not kept.

#include <functional>
#include <memory>

#include "helmdeck/frame/operation_descriptor.hpp"
#include "helmdeck/release/manifest_cache.hpp"

namespace helmdeck {

inline constexpr const char* RELEASE_MANIFEST_OPERATION = "release_manifest";

OperationDescriptor release_manifest_operation(std::function<std::shared_ptr<ManifestCache>()> cache);

}  // namespace helmdeck
