#pragma once
// What the player typed or pasted into the quest-site import: a quest page
// address, a quest id, a saved page, copied page text, or an error. The
// classification never fails; bad input is a result of kind "error".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace helmdeck {

struct SourceInput {
    std::string kind;                 // "url", "qid", "html", "text" or "error"
    std::optional<std::int64_t> qid;  // url and qid: the quest; text: the context quest
    std::string url;                  // url and qid: the canonical address
    std::string raw;                  // html and text: the whole input, trimmed
    std::string reason;               // error: "empty", "bad_qid" or "not_zozezod_url"
};

SourceInput parse_source_input(std::string_view text, std::optional<std::int64_t> context_qid);

}  // namespace helmdeck
