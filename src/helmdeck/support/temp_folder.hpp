#pragma once
// A fresh folder of its own below a parent (the system's temporary folder
// by default), removed with everything in it when the value goes, whatever
// happened meanwhile.

#include <filesystem>
#include <string>

namespace helmdeck {

class TempFolder {
public:
    // Creates "<prefix>XXXXXX" below `parent` (created with its parents);
    // throws IoError when it cannot.
    explicit TempFolder(const std::string& prefix, const std::filesystem::path& parent = {});
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& rel) const { return path_ / rel; }

private:
    std::filesystem::path path_;
};

}  // namespace helmdeck
