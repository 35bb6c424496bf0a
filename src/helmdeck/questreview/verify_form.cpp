/*
 * Converts between what the quest verification editor shows and the values it stores, and picks
 * what a side of the form starts with. The two field parsers keep three outcomes apart: nothing
 * for blank text, the value, or a -1 marker for text that cannot be read. form_entity splits
 * stored "TYPE:id" text for seed_side, which, like use_candidate, returns an endpoint together
 * with a translated line saying where its values came from. The remaining functions build labels,
 * message arguments and catalogue keys. Nothing is remembered between calls, so they can be called
 * in any order.
 */
#include "helmdeck/questreview/verify_form.hpp"

#include <array>
#include <charconv>
#include <cmath>

#include "helmdeck/corrections/quest_correction.hpp"
#include "helmdeck/support/text/checked_number.hpp"
#include "helmdeck/support/text/unicode.hpp"
#include "helmdeck/support/text/utf8.hpp"

namespace helmdeck {

namespace {

constexpr std::size_t ADVISORY_PROPOSALS_SHOWN = 4;
constexpr std::size_t ADVISORY_VALUE_CHARS = 80;

// Counts code points instead of bytes, so the cut cannot split a multi-byte character. decode_next
// moves pos past one character per round; text with fewer than n characters comes back whole.
std::string cut_code_points(const std::string& text, std::size_t n) {
    std::size_t pos = 0, count = 0;
    while (pos < text.size() && count < n) {
        utf8::decode_next(text, pos);
        ++count;
    }
    return text.substr(0, pos);
}

// A string goes out bare, without JSON quotes. Other values become spaced JSON, and of these only
// objects are shortened; an array or number appears in full.
std::string value_text(const OrderedJson& value) {
    if (value.is_string()) return value.get<std::string>();
    JsonFormat spaced;
    spaced.spaced = true;
    const std::string text = write_json(value, spaced);
    return value.is_object() ? cut_code_points(text, ADVISORY_VALUE_CHARS) : text;
}

// The separator depends on the index, not on what is already in out, so an empty part still keeps
// its place between two separators.
std::string join(const std::vector<std::string>& parts, std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += sep;
        out += parts[i];
    }
    return out;
}

}  // namespace

std::optional<double> _parse_xy(std::string_view text) {
    std::string t = unicode::trim(text);
    // Every comma becomes a point, so "45,7" reads as 45.7 and returns 0.457. Grouped digits are
    // not understood: "1,234.5" turns into "1.234.5", parsing stops at the second point and the
    // result is -1.0.
    for (char& c : t)
        if (c == ',') c = '.';
    if (t.empty()) return std::nullopt;
    std::string_view digits = t;
    // from_chars accepts a leading minus but not a plus, so one plus is dropped here. A lone "+"
    // leaves nothing to parse and ends as -1.0.
    if (digits.front() == '+') digits.remove_prefix(1);
    double value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The end check refuses trailing text such as "45.7%". The isfinite check is needed because
    // from_chars also accepts "inf" and "nan".
    if (ec != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value)) return -1.0;
    return value / 100.0;
}

// The form keeps only a tenth of a percent: 0.45678 is shown as "45.7", and reading that back with
// _parse_xy gives 0.457. A value too long for the buffer in fixed notation makes to_chars fail and
// yields empty text, not a cut number.
std::string _fmt_xy(std::optional<double> value) {
    if (!value || !std::isfinite(*value)) return {};
    std::array<char, 64> buf{};
    const auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), *value * 100.0,
                                         std::chars_format::fixed, 1);
    if (ec != std::errc()) return {};
    return std::string(buf.data(), end);
}

std::string _fmt_xy(const Json& value) {
    if (!value.is_number()) return {};
    return _fmt_xy(std::optional<double>(value.get<double>()));
}

// The sign is taken off before int64_from_digits and put back afterwards, so "-12" gives -12. A
// typed "-1" cannot be told from unreadable text, as both return -1.
std::optional<std::int64_t> parse_entity_id(std::string_view text) {
    const std::string t = unicode::trim(text);
    if (t.empty()) return std::nullopt;
    const bool negative = t.front() == '-';
    if (auto n = int64_from_digits(std::string_view(t).substr(negative ? 1 : 0))) return negative ? -*n : *n;
    return -1;
}

std::string_view status_text_key(std::string_view status) {
    if (status == correction::DRAFT) return "rev.st.draft";
    if (status == correction::APPROVED) return "rev.st.approved";
    if (status == correction::REJECTED) return "rev.st.rejected";
    if (status == correction::NEEDS_EVIDENCE) return "rev.st.needs";
    return "rev.st.none";
}

std::string_view status_text_key(const std::optional<std::string>& status) {
    return status ? status_text_key(std::string_view(*status)) : std::string_view("rev.st.none");
}

std::string _entity_label(const LocationCandidate& c, const Translator& tr) {
    if (c.npc_trusted && c.npc) return "NPC " + std::to_string(*c.npc);
    if (c.object_id) return "OBJECT " + std::to_string(*c.object_id);
    // Observed targets come before an untrusted NPC id: with npc 3412 untrusted and targets 10,
    // 11, 12 and 13, the label is the unverified text followed by "10/11/12", and 3412 does not
    // appear.
    if (!c.observed_targets.empty()) {
        std::vector<std::string> first;
        for (std::size_t i = 0; i < c.observed_targets.size() && i < 3; ++i)
            first.push_back(std::to_string(c.observed_targets[i]));
        return tr.tr("qe.wow.unverified") + " " + join(first, "/");
    }
    if (c.npc) return "NPC " + std::to_string(*c.npc);
    return tr.tr("qe.wow.nonpc");
}

// Type and id are judged separately: "SPELL:7" gives an empty type but keeps id 7. Without a colon
// the whole text is tried as the type, so "NPC" gives that type and no id.
FormEntity form_entity(std::string_view entity) {
    FormEntity out;
    const auto colon = entity.find(':');
    const std::string_view type = entity.substr(0, colon);
    if (type == "NPC" || type == "OBJECT" || type == "ITEM") out.type = std::string(type);
    if (colon != std::string_view::npos) {
        const std::string_view rest = entity.substr(colon + 1);
        const bool negative = !rest.empty() && rest.front() == '-';
        if (auto n = int64_from_digits(rest.substr(negative ? 1 : 0))) out.id = negative ? -*n : *n;
    }
    return out;
}

// The first source present wins as a whole; fields are not mixed between sources. A slot holding
// neither a shipped endpoint nor a pin falls through to the canonical endpoint.
SeededSide seed_side(const EndpointSlot* slot, const std::optional<CanonicalEndpoint>& canonical,
                     const Translator& tr) {
    auto status_of = [&] { return slot && !slot->status.empty() ? slot->status : std::string("?"); };
    if (slot && slot->shipped) {
        const ShippedEndpoint& s = *slot->shipped;
        const FormEntity e = form_entity(s.entity);
        return {make_endpoint(e.type, e.id, s.name, s.mapID, s.x, s.y),
                tr.tr("qe.origin_candidate", {{"status", status_of()}})};
    }
    if (slot && slot->pin) {
        const Pin& p = *slot->pin;
        // A pin without an entity gives an empty type and no id, yet its map and position are
        // still used.
        const FormEntity e = form_entity(p.entity.value_or(""));
        return {make_endpoint(e.type, e.id, p.entityName.value_or(""), p.mapID, p.x, p.y),
                tr.tr("qe.origin_candidate", {{"status", status_of()}})};
    }
    if (canonical) {
        const FormEntity e = form_entity(canonical->entity);
        return {make_endpoint(e.type, e.id, canonical->name, canonical->mapID, canonical->x, canonical->y),
                tr.tr("qe.origin_shipped", {{"conf", canonical->confidence.empty() ? "?" : canonical->confidence}})};
    }
    return {empty_endpoint(), tr.tr("qe.origin_none")};
}

SeededSide use_candidate(const LocationCandidate& c, const Translator& tr) {
    std::string type;
    std::optional<std::int64_t> id;
    std::string name;
    // This condition mirrors the two branches below, so the untrusted note is added exactly when
    // type, id and name stay empty. Change them together. The position is taken over in either
    // case.
    const bool trusted = (c.npc_trusted && c.npc) || c.object_id;
    if (c.npc_trusted && c.npc) {
        type = "NPC";
        id = c.npc;
        name = c.npc_name.value_or("");
    } else if (c.object_id) {
        type = "OBJECT";
        id = c.object_id;
        name = c.npc_name.value_or("");
    }
    std::string origin = tr.tr("qe.wow.origin", {{"ev", c.events},
                                                 {"ss", c.sessions},
                                                 {"conf", c.confidence.empty() ? "?" : c.confidence},
                                                 {"last", c.last_utc.value_or("?")}});
    if (!trusted) origin += "  ·  " + tr.tr("qe.wow.untrusted_note");
    return {make_endpoint(type, id, name, c.map_id, c.x, c.y), origin};
}

TrArgs wow_candidate_args(const LocationCandidate& c, const Translator& tr) {
    return {{"npc", _entity_label(c, tr)},
            {"name", c.npc_name.value_or("")},
            {"mid", c.map_id},
            {"x", c.x},
            {"y", c.y},
            {"ev", c.events},
            {"ss", c.sessions},
            {"conf", c.confidence},
            {"build", c.builds.empty() ? std::string("?") : join(c.builds, "/")},
            {"last", c.last_utc.value_or("?")}};
}

// Proposals past the limit are dropped without a mark. With action "set", field "level", value 12
// and confidence "high" a part reads "set level → 12 (high)"; a missing or null value leaves out
// the arrow, giving "set level (high)".
std::string advisory_proposals_text(const std::vector<ReviewProposal>& proposals) {
    std::vector<std::string> parts;
    for (std::size_t i = 0; i < proposals.size() && i < ADVISORY_PROPOSALS_SHOWN; ++i) {
        const ReviewProposal& p = proposals[i];
        std::string part = p.action + " " + p.field;
        if (p.value && !p.value->is_null()) part += " → " + value_text(*p.value);
        part += " (" + p.confidence + ")";
        parts.push_back(std::move(part));
    }
    return join(parts, " · ");
}

// Any verdict other than the two named here, including an empty one, falls to "warn", so an
// unfamiliar verdict is not shown as good.
std::string_view verdict_colour_role(std::string_view verdict) {
    if (verdict == "INVALID") return "bad";
    if (verdict == "RECOMMEND_ONLY") return "ok";
    return "warn";
}

}  // namespace helmdeck
