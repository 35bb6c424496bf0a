/*
 * Makes the input for theme tests and reads the output back: solid images are encoded as TGA
 * files, and the shipped textures are copied with chosen files left out. Colours go in and come
 * out as 0xRRGGBB, so a pixel read by rgb_at compares directly with the value given to solid.
 */
#include "test_support.hpp"

#include <memory>

#include <QImage>
#include <gtest/gtest.h>

#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/image/tga.hpp"
#include "helpers/qt_app.hpp"

namespace helmdeck::testing_ui {

QApplication& app() { return testing_qt::app(); }

std::filesystem::path shipped_assets() { return std::filesystem::path(HELMDECK_SOURCE_DIR) / "assets" / "theme"; }
std::filesystem::path shipped_textures() { return shipped_assets() / "original_addon_textures"; }

RgbaImage solid(int w, int h, unsigned rgb) {
    RgbaImage image(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            auto* p = image.at(x, y);
            p[0] = (rgb >> 16) & 255;
            p[1] = (rgb >> 8) & 255;
            p[2] = rgb & 255;
            p[3] = 255;
        }
    return image;
}

void write_tga(const std::filesystem::path& file, const RgbaImage& image) { write_file_atomic(file, encode_tga(image)); }

void copy_textures(const std::filesystem::path& dir, std::initializer_list<const char*> without) {
    std::filesystem::create_directories(dir);
    for (const auto& entry : std::filesystem::directory_iterator(shipped_textures())) {
        const std::string name = entry.path().filename().string();
        bool skip = false;
        for (const char* w : without) skip = skip || name == w;
        // copy_file without options fails on an existing target, so `dir` must not already hold a
        // file of the same name.
        if (!skip) std::filesystem::copy_file(entry.path(), dir / name);
    }
}

unsigned rgb_at(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xffffffu; }

}  // namespace helmdeck::testing_ui
