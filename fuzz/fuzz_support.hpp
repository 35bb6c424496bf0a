#pragma once
// Shared by the fuzz targets: the input as text, and a fresh temporary folder
// for decoders that read files (removed when the input is done).

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include <unistd.h>

#include "helmdeck/support/file_io.hpp"

namespace fuzz {

inline std::string_view text_of(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "hk_fuzz_XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Writes the bytes to a file below the folder (parents created).
    std::filesystem::path write(const std::string& rel, std::string_view bytes) const {
        const auto file = path_ / rel;
        std::filesystem::create_directories(file.parent_path());
        helmdeck::write_file_atomic(file, std::string(bytes));
        return file;
    }

private:
    std::filesystem::path path_;
};

// Splits the input at the first occurrences of `separator` into `n` parts
// (the last takes the rest; missing parts are empty).
template <std::size_t N>
std::array<std::string_view, N> split(std::string_view input, std::string_view separator) {
    std::array<std::string_view, N> parts{};
    for (std::size_t i = 0; i + 1 < N; ++i) {
        const auto at = input.find(separator);
        if (at == std::string_view::npos) {
            parts[i] = input;
            input = {};
            continue;
        }
        parts[i] = input.substr(0, at);
        input.remove_prefix(at + separator.size());
    }
    parts[N - 1] = input;
    return parts;
}

}  // namespace fuzz
