/*
 * Turns a route draft and its profile into a checksummed payload, writes it as a compact code or
 * as indented JSON, and reads either form back. Outgoing data runs from make_payload through
 * check_payload to encode_payload or wlroute_text; incoming text runs through decode_share to the
 * same check_payload, then to preview or import_route, so both directions obey one set of rules.
 * The checksum is computed last, over the body that payload_body builds, and must be computed anew
 * after a field is edited. No state is kept between calls; import_route changes the store passed
 * to it.
 */
#include "helmdeck/sharing/route_share.hpp"

#include <algorithm>
#include <array>

#include "helmdeck/gamedata/masks.hpp"
#include "helmdeck/support/codec/base85.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/codec/hashing.hpp"
#include "helmdeck/support/text/unicode.hpp"
#include "helmdeck/support/text/utf8.hpp"
#include "helmdeck/support/codec/zlib_codec.hpp"

namespace helmdeck {

namespace {

[[noreturn]] void refuse(const char* code) { throw ShareError(code); }

// The cast matters where char is signed: bytes of multi-byte UTF-8 characters would be negative
// there, hence below 32, and every accented name would count as holding a control character.
bool has_control(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 32; });
}

// An integer in [low, high]; booleans and fractional numbers never count.
bool integer_in(const Json& value, std::int64_t low, std::int64_t high, std::int64_t& out) {
    // Tested before is_number_integer, which is also true for unsigned values. Comparing with
    // `high` before the cast keeps 18446744073709551615 from turning into -1.
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(high)) return false;
        out = static_cast<std::int64_t>(v);
    } else if (value.is_number_integer()) {
        out = value.get<std::int64_t>();
    } else {
        return false;
    }
    // `out` has been written even when the range test fails, so callers use it only after a true
    // result.
    return out >= low && out <= high;
}

bool keys_within(const Json& object, std::initializer_list<std::string_view> allowed) {
    for (auto it = object.begin(); it != object.end(); ++it)
        if (std::find(allowed.begin(), allowed.end(), it.key()) == allowed.end()) return false;
    return true;
}

// Cuts between characters, not bytes, so a multi-byte character is never split; a shorter text
// comes back whole.
std::string first_chars(std::string_view text, std::size_t count) {
    std::size_t pos = 0;
    for (std::size_t n = 0; n < count && pos < text.size(); ++n) utf8::decode_next(text, pos);
    return std::string(text.substr(0, pos));
}

Json parse_json_or_refuse(std::string_view text) {
    if (!utf8::is_valid(text)) refuse("ERR_JSON");
    // The false argument turns parser exceptions off: malformed text gives a discarded value,
    // which is refused with the same code as invalid UTF-8.
    Json doc = Json::parse(text, nullptr, false);
    if (doc.is_discarded()) refuse("ERR_JSON");
    return doc;
}

// Goes through text because the two JSON types differ; numbers also get the types that parsing a
// received document would give them.
Json as_plain(const OrderedJson& value) { return Json::parse(value.dump()); }

}  // namespace

OrderedJson payload_to_json(const SharePayload& p) {
    OrderedJson out = OrderedJson::object();
    out["kind"] = SHARE_KIND;
    out["schemaVersion"] = 1;
    out["author"] = p.author;
    // A null time leaves the key out, while an empty author is still written. Neither choice
    // affects the checksum, since payload_body puts empty text in place of a missing key.
    if (!p.created_utc.is_null()) out["createdUtc"] = OrderedJson::parse(p.created_utc.dump());
    out["profile"] = OrderedJson{{"race", p.race}, {"klass", p.klass}, {"faction", p.faction}, {"playstyle", p.playstyle}};
    out["route"] = OrderedJson{
        {"name", p.name}, {"levelStart", p.level_start}, {"levelEnd", p.level_end}, {"quests", p.quests}};
    out["checksum"] = p.checksum;
    return out;
}

Json payload_body(const Json& payload) {
    Json body = Json::object();
    // Lookup in a const object needs an existing key, hence the contains tests. Profile and route
    // are copied whole, so unlisted keys inside them change the hash; unlisted keys at the top
    // level do not.
    for (const char* key : {"kind", "schemaVersion", "profile", "route"})
        if (payload.contains(key)) body[key] = payload[key];
    body["author"] = payload.contains("author") ? payload["author"] : Json("");
    body["createdUtc"] = payload.contains("createdUtc") ? payload["createdUtc"] : Json("");
    return body;
}

std::string checksum_of(const Json& payload) { return content_hash(payload_body(payload)); }

std::string checksum_of(const SharePayload& payload) { return checksum_of(as_plain(payload_to_json(payload))); }

// Normalises the draft but can still give a payload that check_payload refuses: a long author is
// cut to MAX_AUTHOR characters, for example, while a long name is kept and later fails with
// ERR_NAME.
SharePayload make_payload(const RouteDraft& route, const PersonalProfile& profile, std::string_view author) {
    SharePayload p;
    p.author = first_chars(unicode::trim(author), MAX_AUTHOR);
    p.created_utc = route.created_utc.empty() ? Json(now_utc()) : Json(route.created_utc);
    p.race = unicode::upper(profile.race);
    p.klass = unicode::upper(profile.klass);
    // A faction given by the profile is taken as it is, without upper-casing, and check_payload
    // later compares it exactly with the one belonging to the race.
    p.faction = !profile.faction.empty() ? profile.faction : faction_of(p.race).value_or("");
    p.playstyle = profile.playstyle.empty() ? "SOLO" : unicode::upper(profile.playstyle);
    p.name = unicode::trim(route.name);
    // Zero means unset: a draft with levels 0 and 0 is shared as 1 to 60.
    p.level_start = route.level_start != 0 ? route.level_start : 1;
    p.level_end = route.level_end != 0 ? route.level_end : 60;
    p.quests = quest_ids(route);
    // Comes after all other fields because it covers them. The still empty checksum field does no
    // harm, as payload_body leaves that key out.
    p.checksum = checksum_of(p);
    return p;
}

SharePayload check_payload(const Json& payload) {
    if (!payload.is_object()) refuse("ERR_FORMAT");
    std::int64_t version = 0;
    // A missing key reads as null and fails like a wrong value. The object test above must come
    // first, since value() throws on other JSON types.
    if (payload.value("kind", Json()) != Json(SHARE_KIND) || !integer_in(payload.value("schemaVersion", Json()), 1, 1, version))
        refuse("ERR_FORMAT");
    if (!payload.contains("profile") || !payload.contains("route")) refuse("ERR_SHAPE");
    const Json checksum = payload.value("checksum", Json());
    // Compared before the single fields are looked at, so a damaged document reports ERR_CHECKSUM
    // and not whichever field the damage hit.
    if (!checksum.is_string() || checksum.get<std::string>() != checksum_of(payload)) refuse("ERR_CHECKSUM");
    const Json& profile = payload["profile"];
    const Json& route = payload["route"];
    if (!profile.is_object() || !route.is_object()) refuse("ERR_SHAPE");

    SharePayload out;
    out.checksum = checksum.get<std::string>();

    const Json race = profile.value("race", Json());
    const Json klass = profile.value("klass", Json());
    if (!race.is_string() || !klass.is_string()) refuse("ERR_PROFILE");
    out.race = race.get<std::string>();
    out.klass = klass.get<std::string>();
    if (!is_legal_profile(out.race, out.klass)) refuse("ERR_RACE_CLASS");
    const Json faction = profile.value("faction", Json());
    // The faction is redundant but must agree with the race; an unknown faction of the race
    // compares as empty text.
    if (!faction.is_string() || faction.get<std::string>() != faction_of_race(out.race).value_or("")) refuse("ERR_FACTION");
    out.faction = faction.get<std::string>();
    const Json playstyle = profile.value("playstyle", Json());
    // Exact upper-case matches only. Equality with a text value also proves the type, so the get
    // below cannot throw.
    if (playstyle != Json("SOLO") && playstyle != Json("GROUP")) refuse("ERR_PLAYSTYLE");
    out.playstyle = playstyle.get<std::string>();

    const Json name = route.value("name", Json());
    if (!name.is_string()) refuse("ERR_NAME");
    out.name = name.get<std::string>();
    // The limit counts characters, so 100 four-byte characters (400 bytes) pass. Trimming only
    // detects a blank name; the name itself is kept untrimmed, as the checksum covers it in that
    // form.
    if (utf8::length(out.name) > MAX_ROUTE_NAME || unicode::trim(out.name).empty()) refuse("ERR_NAME");
    if (has_control(out.name)) refuse("ERR_NAME_CHARS");

    std::int64_t start = 0, end = 0;
    // Equal levels pass, such as 20 to 20. The bound of 60 also makes the casts to int below
    // lossless.
    if (!integer_in(route.value("levelStart", Json()), 1, 60, start) ||
        !integer_in(route.value("levelEnd", Json()), 1, 60, end) || start > end)
        refuse("ERR_LEVELS");
    out.level_start = static_cast<int>(start);
    out.level_end = static_cast<int>(end);

    const Json quests = route.value("quests", Json());
    if (!quests.is_array() || quests.empty() || quests.size() > MAX_QUESTS) refuse("ERR_QUESTS");
    for (const auto& entry : quests) {
        std::int64_t qid = 0;
        if (!integer_in(entry, 1, MAX_QUEST_ID, qid)) refuse("ERR_QID");
        out.quests.push_back(qid);
    }
    // Sorting a copy puts equal ids side by side while out.quests keeps the route's order: 7, 3, 7
    // becomes 3, 7, 7 and is refused.
    std::vector<QuestId> sorted = out.quests;
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) refuse("ERR_DUP_QID");

    if (payload.contains("author")) {
        const Json& author = payload["author"];
        if (!author.is_string()) refuse("ERR_AUTHOR");
        out.author = author.get<std::string>();
        if (utf8::length(out.author) > MAX_AUTHOR || has_control(out.author)) refuse("ERR_AUTHOR");
    }

    // The checksum cannot replace this test: an unlisted top-level key lies outside the hashed
    // body, and a sender can hash unlisted profile or route keys along with the rest.
    if (!keys_within(payload, {"kind", "schemaVersion", "author", "createdUtc", "profile", "route", "checksum"}) ||
        !keys_within(profile, {"race", "klass", "faction", "playstyle"}) ||
        !keys_within(route, {"name", "levelStart", "levelEnd", "quests"}))
        refuse("ERR_EXTRA_FIELDS");

    // When the key is absent the value stays null, so payload_to_json omits it again and the
    // received checksum still matches.
    if (payload.contains("createdUtc")) out.created_utc = payload["createdUtc"];
    return out;
}

std::string encode_payload(const SharePayload& payload, std::size_t max_chars) {
    const Json doc = as_plain(payload_to_json(payload));
    // Called for its refusals; the returned payload is not needed. A stale checksum in the
    // argument is caught here too.
    check_payload(doc);
    std::string code(SHARE_PREFIX);
    code += base85::encode(zlib_compress(canonical_json(doc), 9));
    // The size includes the prefix, whereas decode_share applies MAX_CHARS to the part after it,
    // so a code within the default limit also meets the reader's limit.
    if (code.size() > max_chars) refuse("ERR_TOO_LARGE");
    return code;
}

std::string encode_share(const RouteDraft& route, const PersonalProfile& profile, std::string_view author) {
    return encode_payload(make_payload(route, profile, author));
}

std::string wlroute_text(const SharePayload& payload) {
    const OrderedJson doc = payload_to_json(payload);
    // The check runs on the plain form, but the text is printed from the ordered one to keep the
    // file's key order.
    check_payload(as_plain(doc));
    return pretty_json(doc, 2, false) + "\n";
}

std::filesystem::path write_wlroute(const RouteDraft& route, const PersonalProfile& profile,
                                    const std::filesystem::path& path, std::string_view author) {
    // The text is built and checked before write_file_atomic is entered, so a refused draft leaves
    // the path untouched.
    write_file_atomic(path, wlroute_text(make_payload(route, profile, author)));
    return path;
}

std::string read_share_input(std::istream& in) {
    // The one byte above the limit tells a full input from an oversized one: 512000 bytes pass,
    // and getting 512001 means refusal. A short read is the normal case, and gcount gives its
    // length.
    std::string text(MAX_INPUT_BYTES + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got > MAX_INPUT_BYTES) refuse("ERR_TOO_LARGE");
    text.resize(got);
    return text;
}

// The prefix alone selects the form. Text without it is parsed as JSON, so a code with a damaged
// prefix ends in ERR_JSON.
SharePayload decode_share(std::string_view input) {
    const std::string text = unicode::trim(input);
    if (text.empty()) refuse("ERR_EMPTY");
    if (utf8::length(text) > MAX_INPUT_CHARS) refuse("ERR_TOO_LARGE");
    if (text.starts_with(SHARE_PREFIX)) {
        // The view is taken from a view of `text`; substr on the string itself would return a
        // temporary and leave `rest` dangling.
        const std::string_view rest = std::string_view(text).substr(SHARE_PREFIX.size());
        if (utf8::length(rest) > MAX_CHARS) refuse("ERR_TOO_LARGE");
        const auto bytes = base85::decode(rest);
        if (!bytes) refuse("ERR_B85");
        const InflateResult raw = zlib_decompress_bounded(*bytes, MAX_RAW);
        // Tested before the general status test, which would otherwise report an oversized payload
        // as ERR_ZLIB.
        if (raw.status == InflateStatus::too_large) refuse("ERR_TOO_LARGE");
        if (raw.status != InflateStatus::ok) refuse("ERR_ZLIB");
        return check_payload(parse_json_or_refuse(raw.data));
    }
    return check_payload(parse_json_or_refuse(text));
}

// Each id lands in either usable or unknown; correction_only repeats some of the usable ones. With
// catalogue {1, 2} and corrections {2, 3}, the payload 3, 2, 9 gives usable 3, 2, unknown 9 and
// correction_only 3.
ResolvedQuests resolve_quests(const SharePayload& payload, const KnownQuests& known) {
    ResolvedQuests out;
    for (const QuestId qid : payload.quests) {
        if (!known.contains(qid)) {
            out.unknown.push_back(qid);
            continue;
        }
        out.usable.push_back(qid);
        if (known.correction_only(qid)) out.correction_only.push_back(qid);
    }
    return out;
}

OrderedJson SharePreview::to_json() const {
    // Braced pairs that each start with a text make a JSON object here; one entry of another shape
    // would turn the whole value into an array.
    return OrderedJson{{"name", name},
                       {"race", race},
                       {"klass", klass},
                       {"faction", faction},
                       {"playstyle", playstyle},
                       {"levelStart", level_start},
                       {"levelEnd", level_end},
                       {"questTotal", quest_total},
                       {"questUsable", quest_usable},
                       {"questUnknown", quest_unknown},
                       {"author", author},
                       {"questCorrectionOnly", quest_correction_only},
                       {"warnings", warnings}};
}

// Counts and copies without running check_payload or touching a store, so the payload should come
// from decode_share or another checked source.
SharePreview preview(const SharePayload& payload, const KnownQuests& known) {
    const ResolvedQuests resolved = resolve_quests(payload, known);
    SharePreview out;
    out.name = payload.name;
    out.race = payload.race;
    out.klass = payload.klass;
    out.faction = payload.faction;
    out.playstyle = payload.playstyle;
    out.author = payload.author;
    out.level_start = payload.level_start;
    out.level_end = payload.level_end;
    out.quest_total = payload.quests.size();
    out.quest_usable = resolved.usable.size();
    out.quest_unknown = resolved.unknown;
    out.quest_correction_only = resolved.correction_only;
    if (!resolved.correction_only.empty()) out.warnings.emplace_back(WARN_CORRECTION_ONLY);
    return out;
}

ShareImport import_route(const SharePayload& payload, const std::string& profile_id, RouteStore& store,
                         const KnownQuests& known) {
    // SharePayload is a plain struct that a caller can alter after decoding, so the full check,
    // checksum included, is repeated before anything is stored.
    const SharePayload checked = check_payload(as_plain(payload_to_json(payload)));
    const ResolvedQuests resolved = resolve_quests(checked, known);
    if (resolved.usable.empty()) refuse("ERR_NO_KNOWN_QUESTS");
    // The draft belongs to the given local profile; the sender's race, class, faction and
    // playstyle are checked but not carried over.
    RouteDraft draft = make_route(profile_id, checked.name, checked.level_start, checked.level_end);
    for (const QuestId qid : resolved.usable) draft.quests.push_back({qid, {}});
    draft.imported_from_share = true;
    if (!checked.author.empty()) draft.shared_author = checked.author;
    ShareImport out;
    // The first change to the store: every refusal above leaves it as it was. The result holds the
    // route as upsert returns it.
    out.route = store.upsert(draft);
    out.skipped = resolved.unknown;
    out.correction_only = resolved.correction_only;
    if (!out.correction_only.empty()) out.warnings.emplace_back(WARN_CORRECTION_ONLY);
    return out;
}

}  // namespace helmdeck
