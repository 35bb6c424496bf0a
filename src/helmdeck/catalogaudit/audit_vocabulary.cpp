/*
 * Maps group tiers, quest names and solo evidence to the fixed words of the audit, ignoring ASCII
 * case in tiers and names.
 */
#include "helmdeck/catalogaudit/audit_vocabulary.hpp"

namespace helmdeck::catalogaudit {

namespace {

std::string ascii_upper(std::string_view text) {
    std::string out(text);
    // Bytes outside a to z stay as they are, so multi-byte UTF-8 characters survive.
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

std::string group_for_tier(std::string_view tier) {
    const std::string t = ascii_upper(tier);
    if (t == "RAID") return "OPTIONAL_GROUP_RAID";
    if (t == "BATTLEGROUND") return "OPTIONAL_GROUP_BATTLEGROUND";
    if (t == "GROUP_ZONE") return "OPTIONAL_GROUP_ZONE";
    // An empty or unknown tier also lands here.
    return "OPTIONAL_GROUP_DUNGEON";
}

bool name_is_class_suspect(std::string_view name) {
    const std::string lower = ascii_lower(name);
    // Matches inside longer words too; a listed word must be lower case to match.
    for (auto word : CLASS_SUSPECT_WORDS)
        if (lower.find(word) != std::string::npos) return true;
    return false;
}

std::string solo_reason(const std::int64_t* quest_level, const std::string* policy_reason) {
    // The level wins over the policy: 61 gives "level>60" whatever the reason, while 60 falls
    // through.
    if (quest_level && *quest_level > 60) return "level>60";
    if (policy_reason && !policy_reason->empty()) return "solo:" + ascii_upper(*policy_reason);
    return {};
}

}  // namespace helmdeck::catalogaudit
