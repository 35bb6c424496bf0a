# The fuzz targets: one line each, the target's file fuzz/targets/<name>.cpp
# and the seed set (a folder written by `fixturegen fuzz-seeds`) it starts from.
helmdeck_fuzz_target(lua_data SEEDS lua)
helmdeck_fuzz_target(quest_cache SEEDS questcache)
helmdeck_fuzz_target(quest_payload SEEDS questpayload)
helmdeck_fuzz_target(share_code SEEDS share)
helmdeck_fuzz_target(share_payload SEEDS sharepayload)
helmdeck_fuzz_target(route_bundle SEEDS bundle)
helmdeck_fuzz_target(settings SEEDS settings)
helmdeck_fuzz_target(job_queue SEEDS jobs)
helmdeck_fuzz_target(stores SEEDS stores)
helmdeck_fuzz_target(zlib SEEDS zlib)
helmdeck_fuzz_target(base85 SEEDS base85)
helmdeck_fuzz_target(provider_parsers SEEDS lua)
