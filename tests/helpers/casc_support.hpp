#pragma once
// Shared by the archive, map extraction and map download tests: include as
// "helpers/casc_support.hpp". The text of a CascError, a suite fixture over
// the demo client that `fixturegen casc` writes, and a BLP2 byte builder.

#include <cstdint>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "helmdeck/archive/casc_bytes.hpp"
#include "helpers/probe_runner.hpp"
#include "helpers/scratch_dir.hpp"

// The message of the CascError that `f` throws, "(no error)" when none.
template <class F>
std::string casc_error_of(F&& f) {
    try {
        f();
    } catch (const helmdeck::CascError& e) {
        return e.what();
    }
    return "(no error)";
}

// The demo client, generated once per suite, with the generator's summary.
class DemoClientSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        scratch_ = new ScratchDir;
        const auto result = run_program("fixturegen", {"casc", client().string()});
        ASSERT_EQ(result.exit_code, 0) << result.err;
        summary_ = new nlohmann::json(nlohmann::json::parse(result.out));
    }
    static void TearDownTestSuite() {
        delete summary_;
        delete scratch_;
        summary_ = nullptr;
        scratch_ = nullptr;
    }
    static std::filesystem::path client() { return scratch_->path() / "client"; }
    static std::filesystem::path manifest() { return client() / "zozezod_tiles.json"; }
    static const nlohmann::json& summary() { return *summary_; }
    // The summary's entry of a stored file.
    static const nlohmann::json& file_of(std::int64_t fdid) {
        for (const auto& f : (*summary_)["files"])
            if (f["fdid"] == fdid) return f;
        throw std::runtime_error("no stored file " + std::to_string(fdid));
    }

private:
    static inline ScratchDir* scratch_ = nullptr;
    static inline nlohmann::json* summary_ = nullptr;
};

// A BLP2 texture of the given encoding fields and size whose full-size image
// data (right after the palette) is `data`.
inline std::string blp_bytes(std::uint8_t enc, std::uint8_t depth, std::uint8_t alpha_enc, std::uint32_t w,
                             std::uint32_t h, const std::string& data, const std::string& palette = "") {
    auto put_le = [](std::string& out, std::uint64_t value, int width) {
        for (int i = 0; i < width; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    std::string out = "BLP2";
    put_le(out, 1, 4);
    out += {static_cast<char>(enc), static_cast<char>(depth), static_cast<char>(alpha_enc), 0};
    put_le(out, w, 4);
    put_le(out, h, 4);
    put_le(out, 148 + 1024, 4);
    out.append(60, '\0');
    put_le(out, data.size(), 4);
    out.append(60, '\0');
    std::string pal = palette;
    pal.resize(1024, '\0');
    return out + pal + data;
}
