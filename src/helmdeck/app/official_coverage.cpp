// The hub's program-wide official coverage index: one cache object over the
// repository's bundle, built once on the runner ("coverage" operation) and
// read by every recommendation scan of the pages afterwards.

#include "helmdeck/app/helmdeck_app.hpp"
#include "helmdeck/coverage/coverage_operation.hpp"
#include "helmdeck/coverage/official_coverage_cache.hpp"

namespace helmdeck {

std::shared_ptr<CoverageIndexCache> HelmdeckApp::coverage_cache_shared() {
    return coverage_.get([&] { return std::make_shared<CoverageIndexCache>(paths_); });
}

const CoverageIndex* HelmdeckApp::official_coverage() {
    const std::shared_ptr<CoverageIndexCache> cache = coverage_.peek();
    return cache ? cache->ready() : nullptr;
}

bool HelmdeckApp::request_official_coverage() {
    if (official_coverage()) return true;
    coverage_cache_shared();
    start(COVERAGE_OPERATION);
    return false;
}

}  // namespace helmdeck
