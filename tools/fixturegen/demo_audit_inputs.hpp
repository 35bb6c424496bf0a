#pragma once
// The demo world's audit files and QuestHelper import (demo_audit_inputs.cpp).

#include <filesystem>

#include "quest_world.hpp"

namespace fixturegen {

void write_demo_audit_inputs(const QuestWorld& world, const std::filesystem::path& repo,
                             const std::filesystem::path& workspace);

}  // namespace fixturegen
