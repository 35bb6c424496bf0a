#pragma once
// What the release feature keeps for the window: the candidate manifest's
// cache, shared by the Release Manager page (which only looks at file
// stamps) and the "release_manifest" operation (which hashes on the worker).
// The hub holds it as a feature service without knowing it.

#include <memory>

#include "helmdeck/release/manifest_cache.hpp"

namespace helmdeck {

class HelmdeckApp;

std::shared_ptr<ManifestCache> release_manifest_cache(HelmdeckApp& hub);

}  // namespace helmdeck
