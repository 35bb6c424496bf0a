// The quest cache decoder on three files of any bytes (the input split at
// the seed sets' separator, in WDB_MAGICS order): evidence or a refusal.
#include "fuzz_support.hpp"
#include "helmdeck/questcache/quest_cache_decoder.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = fuzz::split<3>(fuzz::text_of(data, size), "\n--8<--\n");
    std::array<helmdeck::WdbFileBytes, 3> files;
    for (std::size_t i = 0; i < files.size(); ++i)
        files[i] = {helmdeck::WDB_MAGICS[i].file_name, std::string(parts[i])};
    try {
        const helmdeck::CacheEvidence evidence = helmdeck::decode_cache_files(files);
        (void)helmdeck::to_json(evidence);
    } catch (const helmdeck::HelmdeckError&) {
    }
    for (const auto& file : files) {
        try {
            (void)helmdeck::iter_records(file);
        } catch (const helmdeck::HelmdeckError&) {
        }
    }
    return 0;
}
