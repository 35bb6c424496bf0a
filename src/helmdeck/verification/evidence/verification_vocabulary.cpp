/*
 * Linear lookups over the small constant tables of the header, comparing whole strings with case
 * respected.
 */
#include "helmdeck/verification/evidence/verification_vocabulary.hpp"

#include <algorithm>

namespace helmdeck::verification {

std::string_view provider_family(std::string_view provider) {
    for (const auto& [p, family] : PROVIDER_FAMILY)
        if (p == provider) return family;
    return {};
}

std::string canonical_family_root(std::string_view key) {
    for (const auto& [k, root] : CANONICAL_FAMILY_ROOT)
        if (k == key) return std::string(root);
    // An unlisted "ABC" becomes "community:ABC", so each unknown key counts as a lineage of its
    // own.
    return "community:" + std::string(key);
}

bool is_verified_truth(std::string_view category) {
    return std::find(VERIFIED_TRUTHS.begin(), VERIFIED_TRUTHS.end(), category) != VERIFIED_TRUTHS.end();
}

}  // namespace helmdeck::verification
