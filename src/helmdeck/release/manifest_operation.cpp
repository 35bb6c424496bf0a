/*
 * Describes the background operation that builds the release manifest through a cache shared with
 * its caller.
 */
#include "helmdeck/release/manifest_operation.hpp"

#include "helmdeck/frame/paths.hpp"
#include "helmdeck/frame/translation.hpp"

namespace helmdeck {

OperationDescriptor release_manifest_operation(std::function<std::shared_ptr<ManifestCache>()> cache) {
    OperationDescriptor d;
    d.name = RELEASE_MANIFEST_OPERATION;
    d.start_text = [](const Translator& tr, const OperationArgs&) {
        return OperationStartText{tr.tr("rel.hash_start"), tr.tr("rel.hash_detail"), tr.tr("rel.hash_log")};
    };
    d.launch = [cache](OperationHost& host, const OperationArgs&) -> std::optional<OperationLaunch> {
        // The cache is asked for at launch, not at registration; without one there is no launch.
        std::shared_ptr<ManifestCache> shared = cache ? cache() : nullptr;
        if (!shared) return std::nullopt;
        const Paths paths = host.paths();
        // The job holds its own shared pointer and copy of the paths, so both last as long as it
        // does.
        return OperationLaunch{[shared, paths](OperationRunner&) -> std::any { return shared->build(paths); }, {}};
    };
    d.result_pages = {"release"};
    return d;
}

}  // namespace helmdeck
