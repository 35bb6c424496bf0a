/*
 * Decides which profiles may play a quest and packs the answer into a count, an index list and a
 * hexadecimal mask. profile_gate puts every profile through quest_legal_export, which settles the
 * faction first and then one race and one class mask. Each mask comes from the record's raw field
 * before its typed member, and from the overlay when that result is absent or 0. Raw values of
 * differing JSON types become 64-bit masks in mask32, with helpers for text and reals. The licence
 * lookup stands apart from all this.
 */
#include "helmdeck/playable/contract/export_contract.hpp"

#include <cmath>
#include <map>

#include "helmdeck/support/text/checked_number.hpp"

namespace helmdeck::playable {

namespace {

// The owner accounts of the three upstream repositories the export credits.
constexpr std::string_view UPSTREAM_OWNER = "wayloft-mirrors";

std::string upstream(std::string_view repository) {
    return "MIT (" + std::string(UPSTREAM_OWNER) + "/" + std::string(repository) + ")";
}

// Only ASCII letters are lowered; other bytes pass through unchanged, whatever the locale.
std::string trimmed_lower(std::string_view text) {
    std::size_t a = 0, b = text.size();
    while (a < b && (text[a] == ' ' || text[a] == '\t' || text[a] == '\n' || text[a] == '\r')) ++a;
    while (b > a && (text[b - 1] == ' ' || text[b - 1] == '\t' || text[b - 1] == '\n' || text[b - 1] == '\r')) --b;
    std::string out(text.substr(a, b - a));
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Decimal text (an optional sign, digits, blanks around) modulo 2^64.
std::optional<Mask> mask_from_text(std::string_view text) {
    std::size_t a = 0, b = text.size();
    while (a < b && (text[a] == ' ' || text[a] == '\t')) ++a;
    while (b > a && (text[b - 1] == ' ' || text[b - 1] == '\t')) --b;
    bool negative = false;
    // Reads at most one sign and steps past it; a second one, as in "--1", then fails the digit
    // test below.
    if (a < b && (text[a] == '-' || text[a] == '+')) negative = text[a++] == '-';
    // Blank text or a lone sign gives no mask rather than 0.
    if (a == b) return std::nullopt;
    Mask value = 0;
    for (std::size_t i = a; i < b; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        // Unsigned arithmetic wraps, so a long run of digits is reduced instead of overflowing:
        // "18446744073709551617" (2^64 + 1) gives 1.
        value = value * 10 + static_cast<Mask>(text[i] - '0');
    }
    return negative ? Mask{0} - value : value;
}

// A real cut toward zero and reduced modulo 2^64 without an undefined
// conversion: the integral part is split into its low and high 32 bits.
std::optional<Mask> mask_from_real(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    const double whole = std::trunc(value);
    const double magnitude = std::fabs(whole);
    const double two32 = 4294967296.0;
    // 2^64 is exact as a double and fmod does not round, so the remainder lies in [0, 2^64)
    // without error.
    const double reduced = std::fmod(magnitude, two32 * two32);
    // Both halves stay below 2^32, which keeps the casts in range: 4294967301.7 is cut to
    // 4294967301, high is 1, low is 5, and the mask is 2^32 + 5.
    const double high = std::floor(reduced / two32);
    const double low = reduced - high * two32;
    const Mask bits = (static_cast<Mask>(high) << 32) | static_cast<Mask>(low);
    return whole < 0 ? Mask{0} - bits : bits;
}

// A raw field that exists wins even when it cannot be read: a boolean there gives no mask, not the
// typed one. The typed value counts only when the key is missing.
std::optional<Mask> record_mask(const CatalogRecord& record, const char* key, Mask typed) {
    if (record.fields.is_object()) {
        if (auto it = record.fields.find(key); it != record.fields.end()) return mask32(Json(*it));
    }
    return typed;
}

// An overlay value replaces a canonical 0 or an absent mask, even if it is 0 itself. Without one
// the canonical value is returned as it is; quest_legal_export takes both 0 and none as no
// restriction.
std::optional<Mask> chosen_mask(std::optional<Mask> canonical, const std::optional<std::int64_t>* overlay) {
    if (canonical && *canonical != 0) return canonical;
    if (overlay && overlay->has_value()) return static_cast<Mask>(**overlay);
    return canonical;
}

}  // namespace

std::string license_for_provider(std::string_view provider) {
    // std::less<> lets find take the string_view directly, without building a std::string for each
    // lookup.
    static const std::map<std::string, std::string, std::less<>> table = {
        {"questiedb", "MIT (Questie/QuestieDB upstream)"},
        {"everythingquests", upstream("EverythingQuests")},
        {"markers", upstream("zozezod-quest-markers")},
        {"wowforever_builds", upstream("WoWZozezodBuilds-Addon")},
        {"owner_client", "owner-local-observation"},
        {"wdb", "client-derived"},
        {"t119", "client-QuestHelper"},
        {"user_corrections", "owner-local-correction"},
        {"coord_fallback", "owner-opt-in"},
        {"canonical", "Wayloft canonical"},
    };
    auto it = table.find(provider);
    return it == table.end() ? "unverified" : it->second;
}

// Built on the first call and kept for the life of the program, so indices and references into it
// stay valid.
const std::vector<Profile>& PROFILES() {
    static const std::vector<Profile> profiles = legal_profiles_alphabetical();
    return profiles;
}

std::optional<Mask> mask32(const Json& value) {
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    if (value.is_number_integer()) return static_cast<Mask>(value.get<std::int64_t>());
    if (value.is_number_float()) return mask_from_real(value.get<double>());
    if (value.is_string()) return mask_from_text(value.get_ref<const std::string&>());
    return std::nullopt;
}

bool quest_legal_export(const CatalogRecord& record, const MaskOverlay* overlay, std::string_view race,
                        std::string_view cls, std::string_view faction) {
    // The raw "faction" field replaces the typed one whenever the key exists. A value that is not
    // a string clears it, which leaves the quest open to both factions.
    std::optional<std::string> record_faction = record.faction;
    if (record.fields.is_object()) {
        if (auto it = record.fields.find("faction"); it != record.fields.end())
            record_faction = it->is_string() ? std::optional<std::string>(it->get<std::string>()) : std::nullopt;
    }
    if (record_faction && !record_faction->empty()) {
        const std::string want = trimmed_lower(*record_faction);
        if (want != "both" && want != "neutral" && want != trimmed_lower(faction)) return false;
    }
    const auto race_mask = chosen_mask(record_mask(record, "raceMask", record.raceMask),
                                       overlay ? &overlay->raceMask : nullptr);
    const auto class_mask = chosen_mask(record_mask(record, "classMask", record.classMask),
                                        overlay ? &overlay->classMask : nullptr);
    // The mask must contain the profile's bit: a mask of 5 holds bits 0 and 2, so a race whose bit
    // value is 2 is refused. Tokens are raised to upper case before the bit lookup.
    if (race_mask && *race_mask != 0 && (*race_mask & race_bit(upper(race))) == 0) return false;
    if (class_mask && *class_mask != 0 && (*class_mask & class_bit(upper(cls))) == 0) return false;
    return true;
}

ProfileGate profile_gate(const CatalogRecord& record, const MaskOverlay* overlay) {
    ProfileGate gate;
    Mask bits = 0;
    const auto& profiles = PROFILES();
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        const auto& p = profiles[i];
        if (!quest_legal_export(record, overlay, p.race, p.cls, p.faction)) continue;
        bits |= Mask{1} << i;
        gate.legal.push_back(static_cast<int>(i));
    }
    gate.count = static_cast<int>(gate.legal.size());
    static constexpr char digits[] = "0123456789abcdef";
    gate.mask.assign(14, '0');
    // The lowest four bits go to the last character. Profiles 0 and 5 give bits 0x21, written as
    // "00000000000021". Fourteen digits hold exactly 56 bits, so more profiles would need a longer
    // mask.
    for (int d = 0; d < 14; ++d) gate.mask[static_cast<std::size_t>(13 - d)] = digits[(bits >> (4 * d)) & 0xF];
    return gate;
}

OrderedJson to_json(const ProfileGate& gate) {
    return OrderedJson{{"count", gate.count}, {"mask", gate.mask}, {"legal", gate.legal}};
}

}  // namespace helmdeck::playable
