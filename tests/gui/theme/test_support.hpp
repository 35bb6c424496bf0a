#pragma once
// Shared helpers of the theme and widget tests: the one QApplication, a
// private temporary folder per test, and synthetic texture sets.

#include "helpers/scratch_dir.hpp"
#include <filesystem>
#include <string>

#include <QApplication>

#include "helmdeck/support/image/rgba_image.hpp"

namespace helmdeck::testing_ui {

QApplication& app();

// A fresh empty folder for the calling test, removed by the destructor.
using TempDir = ScratchDir;

std::filesystem::path shipped_textures();  // the committed texture set
std::filesystem::path shipped_assets();    // the theme asset folder

RgbaImage solid(int w, int h, unsigned rgb);
void write_tga(const std::filesystem::path& file, const RgbaImage& image);
// Copies the committed texture set into `dir`, leaving out the given files.
void copy_textures(const std::filesystem::path& dir, std::initializer_list<const char*> without = {});

// Colour of a QImage pixel as 0xRRGGBB.
unsigned rgb_at(const class QImage& image, int x, int y);

}  // namespace helmdeck::testing_ui
