// The data-sync pack written from any release document (its texts or a
// refusal of a value that has no Lua literal, never a crash), and the update
// journal and a release copy read from a file of any bytes. The first byte
// picks which.
#include "fuzz_support.hpp"
#include "helmdeck/datasync/install/datasync_state.hpp"
#include "helmdeck/datasync/pack/datasync_pack.hpp"
#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/json/json_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view text = fuzz::text_of(data + 1, size - 1);
    try {
        if (data[0] % 2 == 0) {
            const auto doc = helmdeck::read_json_bounded(text);
            if (doc) (void)helmdeck::build_tree(*doc, "fuzz");
        } else {
            const fuzz::ScratchFolder scratch;
            const auto file = scratch.write("state/datasync_state.json", text);
            helmdeck::DataSyncState state(file);
            state.event("install", "1.0", "PUBLISHED");
            state.consent("install", std::nullopt);
            state.save();
            (void)helmdeck::read_release_copy(file);
        }
    } catch (const helmdeck::HelmdeckError&) {
    }
    return 0;
}
