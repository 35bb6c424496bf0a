#pragma once
// Where the addon repository keeps the files the program reads. The
// repository is only ever read.

#include <filesystem>

namespace helmdeck {

struct RepoLayout {
    std::filesystem::path root;

    std::filesystem::path quest_catalog() const { return root / "DB" / "zozezod" / "quest.lua"; }
    std::filesystem::path endpoints() const { return root / "DB" / "zozezod" / "endpoints.lua"; }
    std::filesystem::path zone_map() const { return root / "DB" / "zozezod" / "zoneMap.lua"; }
    std::filesystem::path solo_policy() const { return root / "Generated" / "Wayloft_SoloPolicy.lua"; }
    std::filesystem::path frozen_bundle() const { return root / "reports" / "v3_route_sections.json"; }
    std::filesystem::path tools() const { return root / "tools"; }
    std::filesystem::path audit() const { return root / "audit"; }
};

}  // namespace helmdeck
