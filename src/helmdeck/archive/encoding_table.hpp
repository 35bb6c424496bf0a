#pragma once
// The encoding file: which encoding keys (stored forms) a content key has.
// Only the content-key pages are read; the encoding-key pages are not.

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace helmdeck {

class EncodingTable {
public:
    // Reads the decoded encoding file; throws CascError when it lacks the
    // "EN" magic or its header is cut short. Pages that run past the end of
    // the file are read as far as they go.
    explicit EncodingTable(std::string bytes);

    // Every encoding key of the content key, in the file's order. A content
    // key the pages lack is searched for in the raw bytes (a key count of 1
    // to 8 six bytes before it); throws CascError
    // ("ckey <hex> not resolvable") when that finds nothing either.
    std::vector<std::string> ekeys(std::string_view ckey) const;
    // The first of them.
    std::string first_ekey(std::string_view ckey) const;

    std::size_t size() const { return map_.size(); }

private:
    std::string bytes_;
    std::unordered_map<std::string, std::vector<std::string>> map_;
    std::size_t ekey_size_ = 16;

    std::string raw_search(std::string_view ckey) const;
};

}  // namespace helmdeck
