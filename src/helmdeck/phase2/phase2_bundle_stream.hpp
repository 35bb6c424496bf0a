#pragma once
// The rebuild's patched bundle written in one pass over the frozen bundle's
// text, without building the document: every token is read once and written
// at once in the one-line form (", " and ": ", non-ASCII kept, numbers in the
// writer's form), the section counts are taken on the way and the patch
// layer's text is put where appending it to the document would put it (at
// the end of `patchLayers`, in place of a null one, or as a new last member).
//
// The output is byte for byte what loading the bundle, appending the layer
// and writing the document give. Where the two could differ or the loader
// would refuse the text (not one valid JSON object, a repeated key, a number
// out of the double range, `patchLayers` neither a list nor null) the stream
// declines, and the caller takes the whole-document path, which gives the
// loader's own result or refusal.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "helmdeck/phase2/phase2_bundle.hpp"

namespace helmdeck {

struct StreamedPatch {
    SectionCounts before;  // as count_sections gives them for the frozen bundle
    SectionCounts after;   // the same for the patched bundle
};

// Writes the patched bundle to `out` in pieces (at most about `piece` bytes
// each); `layer_json` is the layer in the one-line form. nullopt when the
// stream declines (see above); `out` may have had a part of the text then.
std::optional<StreamedPatch> stream_patched_bundle(std::string_view bundle_text, std::string_view layer_json,
                                                   const std::function<void(std::string_view)>& out,
                                                   std::size_t piece = std::size_t{1} << 20);

}  // namespace helmdeck
