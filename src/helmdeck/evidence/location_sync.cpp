/*
 * Condenses single quest sightings into location proposals per quest, stages them as JSON, and
 * lists them against the canonical endpoints. sync leads the way in: it finds or takes a file,
 * parses it, lets build_proposals merge records that share a dedupe key, and writes the staging
 * file. load_sync goes the other way and rebuilds the same structures from that file, so the key
 * names in candidate_json and candidate_from_json have to stay in step. inbox_rows and
 * inbox_filter then work on proposals from either source. Trust is decided once, in to_point, and
 * is only carried along afterwards.
 */
#include "helmdeck/evidence/location_sync.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>

#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/json/json_fields.hpp"
#include "helmdeck/support/json/json_reader.hpp"
#include "helmdeck/support/json/value_text.hpp"
#include "helmdeck/support/text/checked_number.hpp"
#include "helmdeck/support/text/unicode.hpp"
#include "helmdeck/support/text/utf8.hpp"

namespace helmdeck {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t DISCOVERY_PREFIX = 65536;  // characters searched for "betaEvidence"
constexpr std::size_t SCHEMA_PREFIX = 4096;      // characters searched for the schema number

bool one_of(const std::string& value, std::initializer_list<const char*> set) {
    for (const char* s : set)
        if (value == s) return true;
    return false;
}

// Text or number as a whole number (numbers cut toward zero, text only when
// it is a plain integer); none for anything else.
std::optional<std::int64_t> to_int(const Json& value) {
    // Cut toward zero: 12.9 gives 12 and -3.7 gives -3. Text is stricter: " +42 " gives 42, but
    // "42.0" gives none because the dot is left over.
    if (value.is_number()) return int64_from_json(value, JsonReals::truncated);
    if (!value.is_string()) return std::nullopt;
    std::string_view text = utf8::ascii_trim(value.get_ref<const std::string&>());
    // std::from_chars accepts a minus but refuses a leading plus.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    std::int64_t out = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return out;
}

// Unlike record_int this also takes ids that were saved as text.
std::optional<std::int64_t> field_int(const EvidenceRecord& r, const char* key) {
    auto it = r.find(key);
    return it == r.end() ? std::nullopt : to_int(*it);
}

// Halves go away from zero. With 4 decimals 0.45678 becomes 0.4568.
double round_to(double v, int decimals) {
    const double f = std::pow(10.0, decimals);
    return std::round(v * f) / f;
}

// A number field as text: the build and the session.
std::string field_text(const EvidenceRecord& r, const char* key) {
    auto it = r.find(key);
    if (it == r.end() || it->is_null()) return {};
    if (it->is_string()) return it->get<std::string>();
    return value_text(*it);
}

// Fractions of a second are floored, so 10.9 gives second 10 and -0.5 gives second -1.
std::string utc_of(double epoch) {
    const std::int64_t seconds = clamped_int64(epoch, Rounding::down, INT64_MIN, INT64_MAX);
    return stamps::iso_utc_z(stamps::TimePoint(std::chrono::seconds(seconds)));
}

// A folder that is missing or cannot be opened gives an empty list, and an entry whose kind cannot
// be told is left out, so discovery goes on past both.
std::vector<fs::path> listing(const fs::path& dir, bool folders) {
    std::vector<fs::path> out;
    std::error_code ec;
    fs::directory_iterator it(dir, ec), end;
    if (ec) return out;
    for (; it != end; it.increment(ec)) {
        if (ec) break;
        std::error_code kind_ec;
        const bool is_folder = it->is_directory(kind_ec);
        if (kind_ec) continue;
        if (folders ? is_folder : (!is_folder && it->is_regular_file(kind_ec))) out.push_back(it->path());
    }
    // Directory order is unspecified. Sorting makes the candidate order repeatable, which matters
    // because pick_sv keeps the earlier one on a full tie.
    std::sort(out.begin(), out.end());
    return out;
}

// The first `count` code points of UTF-8 text.
std::string_view first_chars(std::string_view text, std::size_t count) {
    // Advances by whole characters, so the cut does not fall inside a multi-byte sequence. Shorter
    // text is returned entire.
    std::size_t pos = 0;
    for (std::size_t n = 0; n < count && pos < text.size(); ++n) utf8::decode_next(text, pos);
    return text.substr(0, pos);
}

bool is_wayloft_lua(const std::string& name) {
    // 11 is the 7 letters of the prefix plus the 4 of ".lua", so the two cannot overlap and
    // "Wayloft.lua" itself just passes. The comparison is case-sensitive.
    return name.size() >= 11 && name.rfind("Wayloft", 0) == 0 && name.compare(name.size() - 4, 4, ".lua") == 0;
}

// Separate sessions outweigh repetition: five events in one session are MEDIUM, two events from
// two sessions are HIGH. Both counts must be filled in before this is called.
std::string confidence_of(const LocationCandidate& c) {
    if (c.sessions >= 2) return "HIGH";
    if (c.events >= 2) return "MEDIUM";
    return "LOW";
}

OrderedJson opt_int(const std::optional<std::int64_t>& v) { return optional_json(v); }
OrderedJson opt_text(const std::optional<std::string>& v) { return optional_json(v); }

std::optional<std::int64_t> json_int(const Json& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end()) return std::nullopt;
    return int64_from_json(*it, JsonReals::whole);
}
bool json_bool(const Json& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_boolean() && it->get<bool>();
}
double json_real(const Json& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_number() ? it->get<double>() : 0.0;
}

// Reads what candidate_json wrote. Absent or mistyped keys fall back to zero, false or none, so a
// damaged entry still gives a candidate. The confidence is taken as stored, not worked out again
// from the counts.
LocationCandidate candidate_from_json(const Json& j) {
    LocationCandidate c;
    c.map_id = json_int(j, "mapID").value_or(0);
    c.x = json_real(j, "x");
    c.y = json_real(j, "y");
    c.npc = json_int(j, "npc");
    c.npc_name = json_optional_text(j, "npcName");
    c.npc_trusted = json_bool(j, "npcTrusted");
    c.turnin_kind = j.value("turninKind", Json());
    c.giver_kind = j.value("giverKind", Json());
    c.approximated_player_position = json_bool(j, "approximatedPlayerPosition");
    // An object id without its trust flag is dropped, which keeps the rule that object_id is set
    // only for a trusted object.
    if (json_bool(j, "objectTrusted")) c.object_id = json_int(j, "objectID");
    // The flag itself is not stored. The presence of either key stands for it, even with a null
    // value, as when a target had a name but no id.
    if (j.contains("observedTarget") || j.contains("observedTargetName")) {
        c.has_observed_target = true;
        c.observed_target = json_int(j, "observedTarget");
        c.observed_target_name = json_optional_text(j, "observedTargetName");
    }
    c.events = static_cast<int>(json_int(j, "events").value_or(0));
    c.sessions = static_cast<int>(json_int(j, "sessions").value_or(0));
    if (auto b = j.find("builds"); b != j.end() && b->is_array())
        for (const auto& v : *b)
            if (v.is_string()) c.builds.push_back(v.get<std::string>());
    c.first_utc = json_optional_text(j, "firstUtc");
    c.last_utc = json_optional_text(j, "lastUtc");
    c.approx_only = json_bool(j, "approxOnly");
    if (auto o = j.find("observedTargets"); o != j.end() && o->is_array())
        for (const auto& v : *o)
            if (auto id = int64_from_json(v, JsonReals::whole)) c.observed_targets.push_back(*id);
    c.confidence = json_optional_text(j, "confidence").value_or("LOW");
    return c;
}

// The status is taken from the file and not derived from the number of candidates. Anything but an
// object gives a default block, which covers a proposal without that role.
RoleBlock block_from_json(const Json& j) {
    RoleBlock b;
    if (!j.is_object()) return b;
    b.status = json_optional_text(j, "status").value_or("NONE");
    if (auto c = j.find("candidates"); c != j.end() && c->is_array())
        for (const auto& v : *c)
            if (v.is_object()) b.candidates.push_back(candidate_from_json(v));
    return b;
}

OrderedJson block_json(const RoleBlock& b) {
    OrderedJson cands = OrderedJson::array();
    for (const auto& c : b.candidates) cands.push_back(candidate_json(c));
    return OrderedJson{{"status", b.status}, {"candidates", std::move(cands)}};
}

}  // namespace

// Exact, case-sensitive match. Any other attribution, including an absent one, makes the NPC
// merely an observed target in to_point.
bool is_trusted_attribution(const std::string& attribution) {
    return one_of(attribution, {"LIVE_QUEST_UNIT", "CORRELATED_ENDER", "CORRELATED_GIVER"});
}

// Looks in WTF/Account/<account>/SavedVariables below each game folder. A file that cannot be
// opened or stamped is passed over silently, so one bad file does not stop the search.
std::vector<SavedVariablesCandidate> discover_sv(const std::vector<fs::path>& flavors) {
    std::vector<SavedVariablesCandidate> out;
    for (const fs::path& flavor : flavors) {
        for (const fs::path& account : listing(flavor / "WTF" / "Account", true)) {
            const fs::path sv = account / "SavedVariables";
            for (const fs::path& file : listing(sv, false)) {
                if (!is_wayloft_lua(file.filename().string())) continue;
                std::ifstream in(file, std::ios::binary);
                if (!in) continue;
                // A UTF-8 character takes at most 4 bytes, so 262144 bytes hold at least the 65536
                // characters to be searched.
                std::string head(DISCOVERY_PREFIX * 4, '\0');
                in.read(head.data(), static_cast<std::streamsize>(head.size()));
                // A shorter file fills only part of the buffer; without this the rest would stay
                // as zero bytes.
                head.resize(static_cast<std::size_t>(in.gcount()));
                // The read may end in the middle of a character. Repairing comes first so that
                // counting characters meets valid UTF-8 only.
                const std::string text = utf8::repaired(head);
                if (first_chars(text, DISCOVERY_PREFIX).find("betaEvidence") == std::string_view::npos) continue;
                std::error_code ec;
                const FileStamp stamp = file_stamp(file, ec);
                if (ec) continue;
                out.push_back({file, account.filename().string(), flavor.string(), stamp.size,
                               static_cast<double>(stamp.mtime_ns) / 1e9});
            }
        }
    }
    return out;
}

std::optional<fs::path> pick_sv(const std::vector<SavedVariablesCandidate>& candidates) {
    const SavedVariablesCandidate* best = nullptr;
    // The newest file wins, and the larger one at equal times: of two files with mtime 100 and
    // sizes 5 and 9 the second is taken. On a full tie the first in the list stays.
    for (const auto& c : candidates)
        if (!best || c.mtime > best->mtime || (c.mtime == best->mtime && c.size > best->size)) best = &c;
    if (!best) return std::nullopt;
    return best->path;
}

// The schema number and the truncation flag are reports about the text; neither keeps the records
// from being read.
ParsedSavedVariables parse_sv_text(std::string_view text) {
    ParsedSavedVariables out;
    // The schema: `["schema"] = <digits>` within the first characters.
    const std::string_view head = first_chars(text, SCHEMA_PREFIX);
    // Goes on to the next occurrence whenever the key is not followed by an equals sign and
    // digits, so a quoted value does not end the search.
    for (std::size_t at = head.find("[\"schema\"]"); at != std::string_view::npos;
         at = head.find("[\"schema\"]", at + 1)) {
        // 10 is the length of the searched key with its brackets and quotes.
        std::size_t p = at + 10;
        while (p < head.size() && (head[p] == ' ' || head[p] == '\t' || head[p] == '\n' || head[p] == '\r')) ++p;
        if (p >= head.size() || head[p] != '=') continue;
        ++p;
        while (p < head.size() && (head[p] == ' ' || head[p] == '\t' || head[p] == '\n' || head[p] == '\r')) ++p;
        const std::size_t digits = p;
        while (p < head.size() && head[p] >= '0' && head[p] <= '9') ++p;
        if (p == digits) continue;
        out.schema = int64_from_number_text(head.substr(digits, p - digits));
        if (out.schema) break;
    }
    std::string_view trimmed = text;
    while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\n' || trimmed.back() == '\r' ||
                                trimmed.back() == '\t'))
        trimmed.remove_suffix(1);
    // A complete file ends with the closing brace of its last table. "}\n" passes because trailing
    // blanks are removed first; empty text counts as truncated.
    out.truncated = trimmed.empty() || trimmed.back() != '}';
    out.records = parse_beta_text(text);
    return out;
}

// Finding no records is no error here and leaves an empty list. Exceptions from reading pass up to
// sync, which turns them into an error text.
ParsedSavedVariables parse_sv(const fs::path& path) { return parse_sv_text(utf8::repaired(read_file(path))); }

// Pickup is tested first and either field is enough, so a record with event TURNIN and source
// QUEST_ACCEPTED is a pickup. Objectives are recognised by their event alone. An empty role keeps
// the record out of the candidates.
std::string role_of(const EvidenceRecord& record) {
    const std::string event = record_text(record, "event");
    const std::string source = record_text(record, "source");
    if (one_of(event, {"GIVER", "ACCEPT"}) ||
        one_of(source, {"QUEST_DETAIL", "GOSSIP_ACTIVE", "QUEST_ACCEPTED", "GOSSIP_AVAILABLE"}))
        return "pickup";
    if (one_of(event, {"ENDER", "TURNIN"}) || one_of(source, {"QUEST_COMPLETE", "QUEST_TURNED_IN"})) return "turnin";
    if (event == "OBJECTIVE_PROGRESS_AT_PLAYER") return "objective";
    return {};
}

// Gives none when the map or a usable coordinate is missing. The counts, sessions, builds and
// times are not set here; build_proposals fills them in while merging.
std::optional<LocationCandidate> to_point(const EvidenceRecord& record) {
    const auto map = field_int(record, "mapID");
    if (!map) return std::nullopt;
    const bool percent = record_text(record, "coordinateSpace") == "UIMAP_PERCENT";
    auto coordinate = [&](const char* key) -> std::optional<double> {
        auto it = record.find(key);
        if (it == record.end() || !it->is_number()) return std::nullopt;
        double v = it->get<double>();
        // Brings both notations to fractions of the map. 45.67 becomes 0.4567 in either case, but
        // 0.8 becomes 0.008 only when the record declares percent and stays 0.8 otherwise. The
        // bounds check below is written as a negation so that NaN is refused too.
        if (percent || v > 1.0) v /= 100.0;
        // Values outside the map are refused, never clamped.
        if (!(v > 0.0 && v <= 1.0)) return std::nullopt;
        return round_to(v, 4);
    };
    const auto x = coordinate("x");
    const auto y = coordinate("y");
    if (!x || !y) return std::nullopt;

    const auto npc = field_int(record, "npcID");
    const std::string target = record_text(record, "targetName");
    const std::string giver = record_text(record, "giverKind");
    const bool attributed = is_trusted_attribution(record_text(record, "npcAttribution"));
    // A trusted attribution is not enough: an id must be there, and the giver must not be an
    // object or absent. Only then does the NPC go into npc and npc_name.
    const bool trusted = attributed && npc && giver != "NO_UNIT" && giver != "GAMEOBJECT";

    LocationCandidate c;
    c.map_id = *map;
    c.x = *x;
    c.y = *y;
    c.npc_trusted = trusted;
    if (trusted) {
        c.npc = npc;
        if (!target.empty()) c.npc_name = target;
    }
    c.turnin_kind = record.value("turninKind", Json());
    // An empty text is treated as not given, so giver_kind stays as the candidate starts out.
    if (auto it = record.find("giverKind"); it != record.end() && !(it->is_string() && it->get<std::string>().empty()))
        c.giver_kind = *it;
    c.approximated_player_position = json_truthy(record.value("approximatedPlayerPosition", Json()));
    // An object needs the trusted attribution but no NPC id, so a candidate can have a trusted
    // object while npc_trusted is false.
    if (attributed && giver == "GAMEOBJECT")
        if (auto object = field_int(record, "objectID")) c.object_id = object;
    // What the player had targeted is kept apart, so an unproven id does not show up as the NPC. A
    // name alone is enough to set the flag, with observed_target left empty.
    if (!trusted && (npc || !target.empty())) {
        c.has_observed_target = true;
        c.observed_target = npc;
        if (!target.empty()) c.observed_target_name = target;
    }
    return c;
}

std::string dedupe_key(const EvidenceRecord& record, const std::string& role, const LocationCandidate& point) {
    char coords[64];
    std::snprintf(coords, sizeof coords, "%.3f|%.3f", round_to(point.x, 3), round_to(point.y, 3));
    const auto qid = field_int(record, "questID");
    return (qid ? std::to_string(*qid) : std::string("None")) + "|" + role + "|" +
           (point.npc_trusted && point.npc ? std::to_string(*point.npc) : std::string("None")) + "|" +
           std::to_string(point.map_id) + "|" + coords + "|" + field_text(record, "build");
}

// Works in two passes: the first sorts records into quest, role and key while collecting sets and
// times, the second turns each group into a finished proposal. The sets are needed because
// sessions and observed targets must be counted once, however often they recur.
LocationProposals build_proposals(const std::vector<EvidenceRecord>& records,
                                  const std::optional<std::set<std::int64_t>>& known_maps) {
    struct Gathered {
        LocationCandidate candidate;
        std::set<std::string> sessions, builds;
        std::set<std::int64_t> observed;
        std::optional<double> first, last;
    };
    struct Group {
        std::set<std::string> titles;
        std::map<std::string, std::vector<std::pair<std::string, Gathered>>> roles;  // role -> (key, point) in first-seen order
    };
    std::map<std::int64_t, Group> groups;
    for (const EvidenceRecord& r : records) {
        const auto qid = field_int(r, "questID");
        // A quest id of zero or below names no quest and would otherwise gather unrelated records
        // in one group.
        if (!qid || *qid <= 0) continue;
        // The group is made before role and point are checked, so a quest with titles but no
        // usable position still gets a proposal, with no candidates.
        Group& g = groups[*qid];
        if (const std::string title = record_text(r, "title"); !title.empty()) g.titles.insert(title);
        const std::string role = role_of(r);
        if (role.empty()) continue;
        std::optional<LocationCandidate> point = to_point(r);
        if (!point) continue;
        // Without known_maps every map is accepted; with it, a record on an unlisted map is
        // dropped although its title has already been kept.
        if (known_maps && !known_maps->count(point->map_id)) continue;
        const std::string key = dedupe_key(r, role, *point);
        auto& list = g.roles[role];
        auto it = std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.first == key; });
        if (it == list.end()) {
            Gathered fresh;
            // The first record of a key supplies the candidate's coordinates, names and kinds.
            // Later ones add to the counts, sets and time span only.
            fresh.candidate = *point;
            fresh.candidate.approx_only = !(point->npc_trusted || point->object_id);
            list.emplace_back(key, std::move(fresh));
            it = list.end() - 1;
        }
        Gathered& gathered = it->second;
        // Collected from every merged record, because the candidate's own observed_target keeps
        // just the first one.
        if (point->has_observed_target && point->observed_target) gathered.observed.insert(*point->observed_target);
        ++gathered.candidate.events;
        if (const std::string s = field_text(r, "session"); !s.empty()) gathered.sessions.insert(s);
        if (const std::string b = field_text(r, "build"); !b.empty()) gathered.builds.insert(b);
        // A time of 0 is treated as not recorded; letting it in would pull the first sighting back
        // to the epoch.
        if (const auto t = record_number(r, "time"); t && *t != 0) {
            if (!gathered.first || *t < *gathered.first) gathered.first = t;
            if (!gathered.last || *t > *gathered.last) gathered.last = t;
        }
    }
    LocationProposals out;
    for (auto& [qid, g] : groups) {
        LocationProposal p;
        p.qid = qid;
        p.titles.assign(g.titles.begin(), g.titles.end());
        for (auto& [role, list] : g.roles) {
            RoleBlock& block = role == "pickup" ? p.pickup : role == "turnin" ? p.turnin : p.objective;
            for (auto& [key, gathered] : list) {
                // Events were counted on the candidate itself, so they move along with it; the
                // distinct values still have to be copied from the sets.
                LocationCandidate c = std::move(gathered.candidate);
                c.sessions = static_cast<int>(gathered.sessions.size());
                c.builds.assign(gathered.builds.begin(), gathered.builds.end());
                c.observed_targets.assign(gathered.observed.begin(), gathered.observed.end());
                if (gathered.first) c.first_utc = utc_of(*gathered.first);
                if (gathered.last) c.last_utc = utc_of(*gathered.last);
                // Must come after the sessions are set, since confidence_of reads them.
                c.confidence = confidence_of(c);
                block.candidates.push_back(std::move(c));
            }
            // Most events first, then map, x and y, so the same records give the same list.
            // Candidates equal in all four keep their first-seen order. endpoint_diff reads the
            // front entry and so depends on this order.
            std::stable_sort(block.candidates.begin(), block.candidates.end(),
                             [](const LocationCandidate& a, const LocationCandidate& b) {
                                 if (a.events != b.events) return a.events > b.events;
                                 if (a.map_id != b.map_id) return a.map_id < b.map_id;
                                 if (a.x != b.x) return a.x < b.x;
                                 return a.y < b.y;
                             });
            // One candidate is a proposal, two or more contradict each other. A role that no
            // record reached is not visited by this loop and keeps the block's initial state.
            block.status = block.candidates.empty() ? "NONE" : block.candidates.size() == 1 ? "PROPOSED" : "CONFLICT";
        }
        out.emplace(qid, std::move(p));
    }
    return out;
}

// Failures to find or read a file are returned in result.error with the fields known so far. Each
// such return comes before the write, so the staged file of an earlier run stays as it was.
LocationSyncResult sync(const SyncOptions& options) {
    LocationSyncResult result;
    result.generated_utc = stamps::iso_utc_z(options.clock());
    const std::vector<fs::path> flavors = options.flavors ? *options.flavors : find_wow_flavors(options.search);
    // Discovery runs even when a file was given, so the result still lists what else was found.
    result.candidates = discover_sv(flavors);
    const std::optional<fs::path> file = options.sv_path ? options.sv_path : pick_sv(result.candidates);
    if (!file) {
        result.error = "no_beta_sv";
        return result;
    }
    result.sv_path = file->string();
    std::error_code ec;
    // With the error code form, a path that cannot be examined is reported as sv_missing instead
    // of throwing.
    if (!fs::is_regular_file(*file, ec)) {
        result.error = "sv_missing";
        return result;
    }
    ParsedSavedVariables parsed;
    try {
        parsed = parse_sv(*file);
    } catch (const std::exception& e) {
        result.error = std::string("sv_read:") + e.what();
        return result;
    }
    result.schema = parsed.schema;
    result.truncated = parsed.truncated;
    result.records = static_cast<long long>(parsed.records.size());
    result.proposals = build_proposals(parsed.records, options.known_maps);
    // Counts the candidates that remain after merging, not the records merged away: five records
    // of one spot add 1.
    for (const auto& [qid, p] : result.proposals)
        result.deduped += static_cast<long long>(p.pickup.candidates.size() + p.turnin.candidates.size() +
                                                 p.objective.candidates.size());
    if (options.persist) {
        // A folder that already exists is no error here.
        fs::create_directories(options.staging, ec);
        // Readers of the staged file never meet it half-written.
        write_file_atomic(options.staging / SYNC_FILE_NAME, sync_file_text(result));
    }
    return result;
}

// The two object keys and the two observed keys are left out when they do not apply, and
// candidate_from_json relies on that. Other optional values are written as null so that their keys
// are present.
OrderedJson candidate_json(const LocationCandidate& c) {
    OrderedJson j;
    j["mapID"] = c.map_id;
    j["x"] = c.x;
    j["y"] = c.y;
    j["npc"] = opt_int(c.npc);
    j["npcName"] = opt_text(c.npc_name);
    j["npcTrusted"] = c.npc_trusted;
    // The kinds are held as Json, a different type from OrderedJson, so the value goes through
    // text to be converted.
    j["turninKind"] = OrderedJson::parse(c.turnin_kind.dump());
    j["giverKind"] = OrderedJson::parse(c.giver_kind.dump());
    j["approximatedPlayerPosition"] = c.approximated_player_position;
    // Written for every candidate and not read back; the distinction between candidates is in
    // approxOnly.
    j["approx"] = true;
    if (c.object_id) {
        j["objectID"] = *c.object_id;
        j["objectTrusted"] = true;
    }
    if (c.has_observed_target) {
        j["observedTarget"] = opt_int(c.observed_target);
        j["observedTargetName"] = opt_text(c.observed_target_name);
    }
    j["events"] = c.events;
    j["sessions"] = c.sessions;
    j["builds"] = c.builds;
    j["firstUtc"] = opt_text(c.first_utc);
    j["lastUtc"] = opt_text(c.last_utc);
    j["approxOnly"] = c.approx_only;
    j["observedTargets"] = c.observed_targets;
    j["confidence"] = c.confidence;
    return j;
}

OrderedJson proposal_json(const LocationProposal& p) {
    OrderedJson j;
    j["qid"] = p.qid;
    j["titles"] = p.titles;
    j["pickup"] = block_json(p.pickup);
    j["turnin"] = block_json(p.turnin);
    j["objective"] = block_json(p.objective);
    return j;
}

// Tolerates missing parts: an absent role is passed on as null and becomes a default block. The
// qid may stay 0, which load_sync then replaces.
LocationProposal proposal_from_json(const Json& value) {
    LocationProposal p;
    if (!value.is_object()) return p;
    p.qid = json_int(value, "qid").value_or(0);
    if (auto t = value.find("titles"); t != value.end() && t->is_array())
        for (const auto& v : *t)
            if (v.is_string()) p.titles.push_back(v.get<std::string>());
    p.pickup = block_from_json(value.value("pickup", Json()));
    p.turnin = block_from_json(value.value("turnin", Json()));
    p.objective = block_from_json(value.value("objective", Json()));
    return p;
}

// Only the source, schema, record count and proposals are staged; the deduped count and the
// truncation flag are not. load_sync accepts the text by its "kind", so that value must stay the
// constant both sides use.
std::string sync_file_text(const LocationSyncResult& result) {
    OrderedJson by_qid = OrderedJson::object();
    // JSON keys must be text. The map is walked in numeric order, so quest 9 is added before quest
    // 10.
    for (const auto& [qid, p] : result.proposals) by_qid[std::to_string(qid)] = proposal_json(p);
    OrderedJson doc;
    doc["kind"] = SYNC_KIND;
    doc["schemaVersion"] = 1;
    doc["generatedUtc"] = result.generated_utc;
    doc["svPath"] = opt_text(result.sv_path);
    doc["schema"] = opt_int(result.schema);
    doc["records"] = result.records;
    doc["byQid"] = std::move(by_qid);
    JsonFormat format;
    format.indent = 1;
    return write_json(doc, format);
}

OrderedJson location_sync_json(const LocationSyncResult& result) {
    OrderedJson cands = OrderedJson::array();
    for (const auto& c : result.candidates)
        cands.push_back(OrderedJson{{"path", c.path.string()},
                                    {"account", c.account},
                                    {"flavor", c.flavor},
                                    {"size", c.size},
                                    {"mtime", c.mtime}});
    OrderedJson proposals = OrderedJson::object();
    for (const auto& [qid, p] : result.proposals) proposals[std::to_string(qid)] = proposal_json(p);
    OrderedJson j;
    j["candidates"] = std::move(cands);
    j["svPath"] = opt_text(result.sv_path);
    j["records"] = result.records;
    j["deduped"] = result.deduped;
    j["proposals"] = std::move(proposals);
    j["generatedUtc"] = result.generated_utc;
    // A result with an error has "error" in place of "schema" and "truncated". After no_beta_sv
    // the path is null, after sv_missing it names the file that was tried.
    if (result.error) {
        j["error"] = *result.error;
    } else {
        j["schema"] = opt_int(result.schema);
        j["truncated"] = result.truncated;
    }
    return j;
}

// A missing file, unreadable JSON, another kind or a missing "byQid" all give an empty map, so
// callers cannot tell these from a sync without quests.
LocationProposals load_sync(const fs::path& staging) {
    LocationProposals out;
    const auto text = try_read_file(staging / SYNC_FILE_NAME);
    if (!text) return out;
    const auto doc = read_json_bounded(*text);
    if (!doc || !doc->is_object() || doc->value("kind", Json()) != SYNC_KIND) return out;
    auto by = doc->find("byQid");
    if (by == doc->end() || !by->is_object()) return out;
    for (const auto& [key, value] : by->items()) {
        // Keys that are no whole number are skipped and the remaining quests still load.
        const auto qid = to_int(Json(key));
        if (!qid) continue;
        LocationProposal p = proposal_from_json(value);
        // The key decides the id, whatever the entry's own qid says, so the map key and the
        // proposal agree.
        p.qid = *qid;
        out[*qid] = std::move(p);
    }
    return out;
}

// Reads and parses the whole staged file on every call. For several quests, load_sync once and
// look them up there.
std::optional<LocationProposal> proposal_for(std::int64_t qid, const fs::path& staging) {
    LocationProposals all = load_sync(staging);
    auto it = all.find(qid);
    if (it == all.end()) return std::nullopt;
    return std::move(it->second);
}

std::string endpoint_diff(const RoleBlock& block, const std::optional<CanonicalEndpoint>& canonical) {
    // The order of the checks matters: a conflict is reported even when there is no canonical
    // endpoint, and the candidate list is known to be filled before front() is used.
    if (block.status == "CONFLICT") return "CONFLICT";
    if (block.candidates.empty()) return "NO_PROPOSAL";
    // has_coords must be tested before mapID, x and y are dereferenced below.
    if (!canonical || !canonical->has_coords()) return "CANONICAL_MISSING";
    const LocationCandidate& first = block.candidates.front();
    if (first.map_id != *canonical->mapID) return "DIFFERENT";
    // Straight distance in fractions of the map, with the limit itself still a match. Points
    // (0.50, 0.50) and (0.53, 0.54) are 0.05 apart. Positions on different maps are not comparable
    // and have been answered above.
    return std::hypot(first.x - *canonical->x, first.y - *canonical->y) <= AGREE_DIST ? "MATCH" : "DIFFERENT";
}

// Each row points into the given proposals, so that map must outlive the rows and keep its
// entries. A null endpoints pointer is allowed and means that no canonical endpoint is known.
std::vector<EvidenceInboxRow> inbox_rows(const LocationProposals& proposals, const EndpointMap* endpoints) {
    std::vector<EvidenceInboxRow> rows;
    for (const auto& [qid, p] : proposals) {
        EvidenceInboxRow row;
        row.qid = qid;
        // Titles built from records come out of a sorted set, so this is the first in byte order
        // and not the most frequent.
        row.name = p.titles.empty() ? std::string() : p.titles.front();
        row.start = p.pickup.status;
        row.end = p.turnin.status;
        row.start_cands = p.pickup.candidates.size();
        row.end_cands = p.turnin.candidates.size();
        bool trusted = false, observed = false;
        std::set<std::string> builds;
        // Objective candidates do not count towards trust, events or builds here.
        for (const RoleBlock* block : {&p.pickup, &p.turnin}) {
            for (const LocationCandidate& c : block->candidates) {
                trusted = trusted || c.npc_trusted || c.object_id.has_value();
                observed = observed || !c.observed_targets.empty();
                row.events += c.events;
                // The largest count is taken, not the sum, because one session can appear in
                // several candidates. Events belong to one candidate each and are added up.
                row.sessions = std::max(row.sessions, c.sessions);
                builds.insert(c.builds.begin(), c.builds.end());
                // Compares the stamps as text, which follows time order as long as they share one
                // ISO UTC form.
                if (c.last_utc && (!row.last_utc || *c.last_utc > *row.last_utc)) row.last_utc = c.last_utc;
            }
        }
        // One trusted NPC or object is enough for the whole row; observed targets matter only when
        // there is none.
        row.trust = trusted ? "TRUSTED" : observed ? "UNVERIFIED" : "NONE";
        row.builds.assign(builds.begin(), builds.end());
        std::optional<CanonicalEndpoint> pickup, turnin;
        if (endpoints)
            if (auto it = endpoints->find(qid); it != endpoints->end()) {
                pickup = it->second.pickup;
                turnin = it->second.turnin;
            }
        row.start_diff = endpoint_diff(p.pickup, pickup);
        row.end_diff = endpoint_diff(p.turnin, turnin);
        row.proposal = &p;
        rows.push_back(std::move(row));
    }
    return rows;
}

// The criteria are combined with "and". An unknown or empty role, trust or diff value removes
// nothing. The copied rows still point to the same proposals as the originals.
std::vector<EvidenceInboxRow> inbox_filter(const std::vector<EvidenceInboxRow>& rows, const InboxFilter& filter) {
    const std::string text = unicode::casefold(utf8::ascii_trim(filter.text));
    static const std::map<std::string, std::string> DIFF_CODES = {{"match", "MATCH"},
                                                                  {"different", "DIFFERENT"},
                                                                  {"canonical-missing", "CANONICAL_MISSING"},
                                                                  {"no-proposal", "NO_PROPOSAL"},
                                                                  {"conflict", "CONFLICT"}};
    std::vector<EvidenceInboxRow> out;
    for (const EvidenceInboxRow& row : rows) {
        // Matches any part of the id or the title: "12" finds quest 512 as well as 1234. Case is
        // folded on both sides.
        if (!text.empty() && std::to_string(row.qid).find(text) == std::string::npos &&
            unicode::casefold(row.name).find(text) == std::string::npos)
            continue;
        if (filter.role == "has-start" && row.start_cands == 0) continue;
        if (filter.role == "has-end" && row.end_cands == 0) continue;
        if (filter.role == "both" && (row.start_cands == 0 || row.end_cands == 0)) continue;
        if (filter.role == "conflict" && row.start != "CONFLICT" && row.end != "CONFLICT") continue;
        if (filter.trust == "trusted" && row.trust != "TRUSTED") continue;
        if (filter.trust == "unverified" && row.trust != "UNVERIFIED") continue;
        // Either endpoint may carry the code: a row with start MATCH and end DIFFERENT passes both
        // "match" and "different".
        if (auto code = DIFF_CODES.find(filter.diff); code != DIFF_CODES.end())
            if (row.start_diff != code->second && row.end_diff != code->second) continue;
        out.push_back(row);
    }
    return out;
}

}  // namespace helmdeck
