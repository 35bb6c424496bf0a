#pragma once
// The demo game folder written by `fixturegen game` into a scratch folder,
// with a small catalogue so that it is quick to write.

#include <filesystem>

#include <gtest/gtest.h>

#include "helmdeck/support/json/json_writer.hpp"
#include "helpers/probe_runner.hpp"
#include "helpers/scratch_dir.hpp"

struct DemoGame {
    ScratchDir dir;
    helmdeck::Json summary;

    DemoGame() {
        const auto gen = run_program("fixturegen", {"game", (dir / "game").string(), "--catalog", "600"});
        EXPECT_EQ(gen.exit_code, 0) << gen.err;
        summary = helmdeck::Json::parse(gen.out, nullptr, false);
    }
    std::filesystem::path game() const { return dir / "game"; }
    std::filesystem::path beta() const { return game() / "_classic_beta_"; }
    std::filesystem::path era() const { return game() / "_classic_era_"; }
    std::filesystem::path evidence_file() const {
        return beta() / "WTF/Account/DEMOACCOUNT/SavedVariables/Wayloft.lua";
    }
    // The quest id the generator used for one of its evidence cases.
    long long evidence_case(const char* name) const {
        return summary["savedVariables"]["evidenceCases"].value(name, 0LL);
    }
};
