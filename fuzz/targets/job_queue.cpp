// The job queue file of any bytes: listed, added to and pruned, or refused
// with the queue's own error.
#include "fuzz_support.hpp"
#include "helmdeck/frame/job_queue.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::ScratchFolder scratch;
    const auto file = scratch.write("state/jobs.json", fuzz::text_of(data, size));
    try {
        helmdeck::JobQueue queue(file);
        (void)queue.list();
        (void)queue.submit("fuzz");
        (void)queue.prune();
    } catch (const helmdeck::HelmdeckError&) {
    }
    return 0;
}
