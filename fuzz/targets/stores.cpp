// The workspace stores (corrections, profiles, routes) on a file of any
// bytes: loaded, read and saved again, or refused with the stores' errors.
// The first byte picks the store.
#include "fuzz_support.hpp"
#include "helmdeck/corrections/correction_store.hpp"
#include "helmdeck/profiles/profile_store.hpp"
#include "helmdeck/routes/route_store.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const fuzz::ScratchFolder scratch;
    const auto file = scratch.write("state/store.json", fuzz::text_of(data + 1, size - 1));
    try {
        switch (data[0] % 3) {
            case 0: {
                helmdeck::CorrectionStore store(file);
                for (const auto& record : store.records()) (void)record.qid();
                (void)store.approved_ids();
                store.save();
                break;
            }
            case 1: {
                helmdeck::ProfileStore store(file);
                (void)store.list();
                store.save();
                break;
            }
            default: {
                helmdeck::RouteStore store(file);
                (void)store.list();
                store.save();
                break;
            }
        }
    } catch (const helmdeck::HelmdeckError&) {
    }
    return 0;
}
