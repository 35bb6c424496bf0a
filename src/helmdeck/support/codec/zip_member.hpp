#pragma once
// One member of a ZIP archive read by name, with a byte cap, without
// reading the others (an archive may hold a large bundle beside it).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace helmdeck {

// The member's bytes; none when the archive has no member of that name,
// when it is larger than `max_bytes`, or when its bytes cannot be read
// whole (a corrupt member fails its CRC). Throws IoError when the archive
// cannot be opened.
std::optional<std::string> read_zip_member(const std::filesystem::path& zip_path, const std::string& name,
                                           std::uint64_t max_bytes);

}  // namespace helmdeck
