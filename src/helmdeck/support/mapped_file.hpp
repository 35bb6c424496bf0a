#pragma once
// A whole file mapped read-only into memory: its bytes without a copy, for
// readers of large files that go over them once. The bytes stay valid while
// the object lives.

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace helmdeck {

class MappedFile {
public:
    // Throws IoError when the file cannot be opened or mapped (a folder
    // included).
    explicit MappedFile(const std::filesystem::path& file);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    std::string_view text() const { return {data_, size_}; }

private:
    const char* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace helmdeck
