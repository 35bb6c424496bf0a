// Cost of cutting the theme's artwork for one size: a nine-slice panel as a
// page resizes, a three-part button, and decoding one texture. The theme
// caches each result per size, so these are the costs of a cache miss.

#include <array>
#include <filesystem>

#include <benchmark/benchmark.h>

#include "helmdeck/support/image/image_ops.hpp"
#include "helmdeck/support/image/image_slicing.hpp"

namespace {

const std::filesystem::path kTextures = std::filesystem::path(HELMDECK_SOURCE_DIR) / "assets/theme/original_addon_textures";

void BM_DecodeButtonTexture(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(helmdeck::load_rgba(kTextures / "button_red_256x64.tga"));
}
BENCHMARK(BM_DecodeButtonTexture);

void BM_NineSlicePanel(benchmark::State& state) {
    const char* names[9] = {"skin_tl_32.tga", "skin_t_32.tga",  "skin_tr_32.tga", "skin_l_32.tga", "skin_c_32.tga",
                            "skin_r_32.tga",  "skin_bl_32.tga", "skin_b_32.tga",  "skin_br_32.tga"};
    std::array<helmdeck::RgbaImage, 9> pieces;
    helmdeck::SkinPieces refs{};
    for (int i = 0; i < 9; ++i) {
        pieces[i] = *helmdeck::load_rgba(kTextures / names[i]);
        refs[i] = &pieces[i];
    }
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    for (auto _ : state) benchmark::DoNotOptimize(helmdeck::compose_nine_slice(refs, w, h, 10));
    state.SetLabel(std::to_string(w) + "x" + std::to_string(h));
}
BENCHMARK(BM_NineSlicePanel)->Args({400, 200})->Args({1100, 700});

void BM_ThreePartButton(benchmark::State& state) {
    const auto texture = *helmdeck::load_rgba(kTextures / "button_red_256x64.tga");
    for (auto _ : state) benchmark::DoNotOptimize(helmdeck::compose_three_part(texture, 168, 34));
}
BENCHMARK(BM_ThreePartButton);

}  // namespace

BENCHMARK_MAIN();
