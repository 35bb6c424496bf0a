#pragma once
// Shared by the test folders: include as "helpers/scratch_dir.hpp".
// A fresh temporary folder per test, removed afterwards.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "helmdeck/support/file_io.hpp"

class ScratchDir {
public:
    ScratchDir() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = info ? std::string(info->test_suite_name()) + "_" + info->name() : "helper";
        for (char& c : name)
            if (c == '/') c = '_';
        std::string pattern = (std::filesystem::temp_directory_path() / ("hk_" + name + "_XXXXXX")).string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& rel) const { return path_ / rel; }

    // Writes a file below the folder, creating its parents.
    std::filesystem::path write(const std::string& rel, const std::string& text) const {
        const auto file = path_ / rel;
        std::filesystem::create_directories(file.parent_path());
        helmdeck::write_file_atomic(file, text);
        return file;
    }

private:
    std::filesystem::path path_;
};
