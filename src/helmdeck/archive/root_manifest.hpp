#pragma once
// The root manifest ("TSFM", version 2): file data id to content key.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace helmdeck {

using FileDataId = std::int64_t;

// Every file data id of the manifest with its content key (an id met in
// several blocks keeps the last block's key), or only the ids in `wanted`
// when it is given. Throws CascError for a missing magic, an unsupported
// header and a block that does not end exactly at the end of the file
// ("root parse desync at <position>/<length>").
std::map<FileDataId, std::string> parse_root_manifest(std::string_view bytes,
                                                      const std::set<FileDataId>* wanted = nullptr);

}  // namespace helmdeck
