/*
 * Turns the online check's report into a summary, table rows and a list of changed fields. A
 * report is parsed into a ParsedReport, ProviderView entries point into it, and new_quest_votes
 * groups the providers' claims by quest; classify and build_online_rows both draw on these votes,
 * so their verdicts follow the same agreement rule. Reading is lenient: missing or mistyped
 * members become null, zero or empty values instead of errors. OnlineViews keeps finished results
 * behind one mutex and rebuilds a result when the stamps of its files change.
 */
#include "helmdeck/online/online_stats.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <tuple>
#include <map>
#include <unordered_map>
#include <utility>

#include "helmdeck/frame/paths.hpp"
#include "helmdeck/online/online_check.hpp"
#include "helmdeck/online/statusmap.hpp"
#include "helmdeck/gamedata/baseline_catalog.hpp"
#include "helmdeck/support/json/ordered_json_reader.hpp"
#include "helmdeck/support/json/value_text.hpp"
#include "helmdeck/support/text/checked_number.hpp"
#include "helmdeck/support/text/unicode.hpp"

namespace fs = std::filesystem;

namespace helmdeck {

namespace {

constexpr std::size_t kShaDigits = 10;
constexpr std::size_t kBaselineShaDigits = 16;
constexpr const char* kNone = "-";

fs::path workspace_catalogue(const fs::path& report) {
    return report.parent_path().parent_path() / "DB" / "zozezod" / "quest.lua";
}

// Lookup that inserts nothing: a missing key or a non-object yields a shared null, so lookups can
// be chained. Otherwise the returned reference points into the object passed in, which must
// therefore outlive it.
const OrderedJson& member(const OrderedJson& object, const char* key) {
    static const OrderedJson null_value;
    if (!object.is_object()) return null_value;
    const auto it = object.find(key);
    return it == object.end() ? null_value : *it;
}

// A member of another type counts as absent, so callers can iterate the result with items()
// without a check of their own.
const OrderedJson& object_member(const OrderedJson& object, const char* key) {
    static const OrderedJson empty = OrderedJson::object();
    const OrderedJson& value = member(object, key);
    return value.is_object() ? value : empty;
}

// A count of the report as an integer (reals cut toward zero); 0 for
// anything that is no number or no 64-bit integer.
std::int64_t whole(const OrderedJson& value) {
    // Unsigned first: the library counts unsigned numbers as integers too.
    std::optional<std::int64_t> out;
    if (value.is_number_unsigned()) out = int64_from_unsigned(value.get<std::uint64_t>());
    else if (value.is_number_integer()) out = value.get<std::int64_t>();
    else if (value.is_number_float()) out = int64_from_real(value.get<double>(), RealFraction::truncated);
    return out.value_or(0);
}

// A sum of report counts that stops at the ends of the range.
void add_count(std::int64_t& sum, std::int64_t value) {
    // The builtin stores the wrapped sum on overflow, which the next line replaces. Overflow needs
    // both operands on the same side of zero, so the sign of value alone tells the end: a sum 3
    // below the maximum plus 5 becomes the maximum.
    if (__builtin_add_overflow(sum, value, &sum))
        sum = value > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

// Stricter than whole: a real such as 12.0 or the text "12" is no id, and an unsigned number
// beyond the signed 64-bit range is refused, so a damaged id is dropped rather than mapped to
// another quest.
std::optional<std::int64_t> quest_id(const OrderedJson& value) {
    if (value.is_number_unsigned()) return int64_from_unsigned(value.get<std::uint64_t>());
    if (value.is_number_integer()) return value.get<std::int64_t>();
    return std::nullopt;
}

std::string text_of(const OrderedJson& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_null()) return {};
    return value_text(value);
}

// A report as the views read it, in one linear pass. The providers' name
// maps, which run to many thousand entries, go straight into their lookup
// tables instead of into the document.
using NameTable = std::unordered_map<std::int64_t, std::string>;
// ProviderView entries hold pointers into both members, so the object must stay alive and
// unchanged while views or votes made from it are in use.
struct ParsedReport {
    OrderedJson doc;
    std::unordered_map<std::string, NameTable> names;  // by provider id
};

// Object keys are text, so ids need parsing here. The whole text has to be a decimal number: "123"
// gives 123, while "12a", " 12" and an empty text give nothing; a number out of range fails
// through ec.
std::optional<std::int64_t> quest_id_text(std::string_view text) {
    std::int64_t parsed = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return parsed;
}

std::string take_text(OrderedJson& value) {
    if (value.is_string()) return std::move(value.get_ref<std::string&>());
    return text_of(value);
}

std::optional<ParsedReport> parse_report(std::string_view text) {
    ParsedReport report;
    MemberDivert names;
    // comparison -> provider -> names
    names.take = [](const std::vector<std::string>& path) {
        return path.size() == 3 && path[0] == "comparison" && path[2] == "names";
    };
    // Remembers the table of the provider last seen, so the map is searched once per run of names
    // rather than once per name. The pointer survives growth of the map, since unordered_map keeps
    // its elements in place on a rehash.
    NameTable* table = nullptr;
    std::string table_of;
    names.sink = [&](const std::vector<std::string>& path, std::string& key, OrderedJson& value) {
        if (!table || table_of != path[1]) {
            table = &report.names[path[1]];
            table_of = path[1];
        }
        // emplace keeps the first name of an id, so with "7" and "007" in one map the earlier one
        // counts. Keys that are no number are dropped.
        if (const auto qid = quest_id_text(key)) table->emplace(*qid, take_text(value));
    };
    report.doc = parse_ordered_json_or_discarded(text, names);
    if (report.doc.is_discarded() || !report.doc.is_object()) return std::nullopt;
    return report;
}

ParsedReport from_document(const OrderedJson& doc) {
    ParsedReport report;
    report.doc = doc;
    for (const auto& [id, comparison] : object_member(doc, "comparison").items()) {
        NameTable& table = report.names[id];
        for (const auto& [qid, name] : object_member(comparison, "names").items())
            if (const auto parsed_id = quest_id_text(qid)) table.emplace(*parsed_id, text_of(name));
    }
    return report;
}

std::optional<ParsedReport> read_report(const fs::path& file) {
    const auto text = try_read_file(file);
    if (!text) return std::nullopt;
    return parse_report(*text);
}

// What the views read of one provider of the comparison.
struct ProviderView {
    std::string id;
    std::string title;
    // Leads into the parsed document or to the shared empty object, so it is set for every view
    // that provider_views makes.
    const OrderedJson* entry;       // its provider entry (may be an empty object)
    const OrderedJson* comparison;  // its comparison
    const NameTable* names = nullptr;  // in the parsed report
    // Taken from the comparison's providerRecords alone; the summary's usable flag prefers another
    // count and may differ.
    bool has_records = false;
};

std::vector<ProviderView> provider_views(const ParsedReport& parsed) {
    const OrderedJson& report = parsed.doc;
    const OrderedJson& entries = object_member(report, "providers");
    std::vector<ProviderView> views;
    for (const auto& [id, comparison] : object_member(report, "comparison").items()) {
        ProviderView v;
        v.id = id;
        v.entry = &object_member(entries, id.c_str());
        const std::string title = text_of(member(*v.entry, "title"));
        v.title = title.empty() ? id : title;
        v.comparison = &comparison;
        static const NameTable no_names;
        const auto taken = parsed.names.find(id);
        v.names = taken != parsed.names.end() ? &taken->second : &no_names;
        v.has_records = whole(member(comparison, "providerRecords")) > 0;
        views.push_back(std::move(v));
    }
    return views;
}

std::vector<std::int64_t> id_list(const OrderedJson& value) {
    std::vector<std::int64_t> ids;
    if (!value.is_array()) return ids;
    for (const OrderedJson& item : value)
        if (const auto id = quest_id(item)) ids.push_back(*id);
    return ids;
}

// Per new quest id: the providers reporting it (report order) and the
// providers per normalised title.
struct NewQuestVotes {
    std::vector<const ProviderView*> providers;
    // Per distinct title its voters, in the order the titles came (a quest
    // has one or two titles, so a list is quicker than a tree).
    std::vector<std::pair<std::string, std::vector<const ProviderView*>>> titles;
    std::optional<std::string> first_name;

    // The size of the largest group that shares a title. Titles are compared only after
    // normalising, so "Wolf Hunt" and "wolf-hunt!" from two providers give 2; without a usable
    // title the result is 0.
    std::size_t agreement() const {
        std::size_t best = 0;
        for (const auto& [title, voters] : titles) best = std::max(best, voters.size());
        return best;
    }
};

// The votes by quest id, ascending. Every (quest, provider) mention is
// listed first and sorted once (stably, so a quest's mentions keep report
// order), then each quest's votes are counted in one sweep.
std::vector<std::pair<std::int64_t, NewQuestVotes>> new_quest_votes(const std::vector<ProviderView>& views) {
    // Votes keep pointers to elements of views, so that vector must not be changed or destroyed
    // while the result is in use.
    std::vector<std::pair<std::int64_t, const ProviderView*>> mentions;
    for (const ProviderView& v : views)
        for (const std::int64_t qid : id_list(member(*v.comparison, "newIdList"))) mentions.emplace_back(qid, &v);
    std::stable_sort(mentions.begin(), mentions.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::pair<std::int64_t, NewQuestVotes>> votes;
    for (const auto& [qid, view] : mentions) {
        // Sorting has put equal ids side by side, so comparing with the last entry is enough to
        // start a new quest. For the mentions 7 A, 7 B, 9 A the sweep makes two entries.
        if (votes.empty() || votes.back().first != qid) votes.emplace_back(qid, NewQuestVotes());
        NewQuestVotes& vote = votes.back().second;
        const ProviderView& v = *view;
        // A provider may list an id twice; it still counts once, here and among the voters below,
        // or it could agree with itself.
        if (std::find(vote.providers.begin(), vote.providers.end(), &v) == vote.providers.end())
            vote.providers.push_back(&v);
        const auto name = v.names->find(qid);
        // Without a name the provider still counts as reporting the quest, but has no vote on the
        // title. The same holds for a name that normalises to nothing, which can still serve as
        // first_name.
        if (name == v.names->end()) continue;
        if (!vote.first_name && !name->second.empty()) vote.first_name = name->second;
        const std::string title = online_stats::normalize_title(name->second);
        if (title.empty()) continue;
        auto same = std::find_if(vote.titles.begin(), vote.titles.end(),
                                 [&](const auto& entry) { return entry.first == title; });
        if (same == vote.titles.end()) same = vote.titles.insert(vote.titles.end(), {title, {}});
        auto& voters = same->second;
        if (std::find(voters.begin(), voters.end(), &v) == voters.end()) voters.push_back(&v);
    }
    return votes;
}

OrderedJson optional_text_json(const std::optional<std::string>& text) {
    return text ? OrderedJson(*text) : OrderedJson(nullptr);
}

// A row's members are appended in their order: indexing an ordered object
// searches its keys, and growing it copies every member.
constexpr std::size_t kRowMembers = 19;

OnlineRow new_row() {
    OnlineRow row = OrderedJson::object();
    row.get_ref<OrderedJson::object_t&>().reserve(kRowMembers);
    return row;
}

// Appends without looking for the key, so a row must get each key only once; a second put would
// leave two members of that name.
void put(OnlineRow& row, const char* key, OrderedJson value) {
    row.get_ref<OrderedJson::object_t&>().emplace_back(key, std::move(value));
}

std::string source_label(const ProviderView& v) {
    return v.has_records ? v.title : v.title + std::string(UNSUPPORTED_SUFFIX);
}

}  // namespace

// Makes spellings comparable: "The Wolf's  Den!" becomes "the wolf s den". Letters outside a-z
// separate words after folding, so "Příběh" becomes "p b h", and a title with no Latin letters or
// digits becomes empty.
std::string online_stats::normalize_title(std::string_view text) {
    // Only a-z and 0-9 are kept and every other run becomes one inner blank,
    // so trimming changes nothing; plain ASCII folds by its letters alone.
    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    std::string folded;
    if (ascii) {
        folded.assign(text);
        for (char& c : folded)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    } else {
        folded = unicode::casefold(unicode::trim(text));
    }
    std::string out;
    out.reserve(folded.size());
    bool blank = false;
    for (char c : folded) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            if (blank && !out.empty()) out += ' ';
            blank = false;
            out += c;
        } else {
            blank = true;
        }
    }
    return out;
}

// Searches per_provider alone, not failed_providers; classify relies on that to find failures
// without a comparison. The pointer holds until per_provider changes.
const ProviderSummary* OnlineSummary::provider(std::string_view id) const {
    for (const ProviderSummary& p : per_provider)
        if (p.id == id) return &p;
    return nullptr;
}

// The failed_providers list is not written; failures show in providersFailed and errors. Some
// counts appear under two keys that must be kept in step: providersParsedAtFileLevel, for one,
// repeats providersDownloaded.
OrderedJson OnlineSummary::to_json() const {
    OrderedJson out = OrderedJson::object();
    if (!present) return out;
    out["generatedAt"] = generated_at;
    out["baselineRecords"] = baseline_records;
    out["baselineSha"] = baseline_sha;
    out["providersDownloaded"] = providers_downloaded;
    out["providersFailed"] = providers_failed;
    out["providersParsedAtFileLevel"] = providers_downloaded;
    out["providersWithUsableRecords"] = providers_with_usable_records;
    out["unsupportedFormatProviders"] = unsupported_format_providers;
    OrderedJson per = OrderedJson::object();
    for (const ProviderSummary& p : per_provider) {
        OrderedJson entry = OrderedJson::object();
        entry["title"] = p.title;
        entry["status"] = p.status;
        entry["sha"] = optional_text_json(p.sha);
        entry["date"] = p.date;
        entry["records"] = p.records;
        entry["usable"] = p.usable;
        entry["error"] = p.error;
        per[p.id] = std::move(entry);
    }
    out["perProvider"] = std::move(per);
    out["newToSource"] = new_unique;
    out["newToWayloftUnique"] = new_unique;
    out["verifiedNewQuests"] = verified_new;
    out["verifiedNewQuestIds"] = verified_new_ids;
    out["nameConflictNewQuestIds"] = name_conflict_new_ids;
    out["needsReviewNewQuests"] = needs_review_new;
    out["changedUniqueQuestIds"] = changed_unique;
    out["fieldChangesTotal"] = field_changes_total;
    out["errors"] = errors;
    out["occurrenceNewSum"] = occurrence_new_sum;
    out["occurrenceChangedSum"] = occurrence_changed_sum;
    return out;
}

std::set<std::int64_t> catalogue_ids(const fs::path& catalogue) {
    std::set<std::int64_t> ids;
    try {
        for (const auto& [qid, row] : load_wayloft_quest_db(catalogue)) ids.insert(ids.end(), qid);
    } catch (const std::exception&) {
        // A missing or unreadable catalogue: every new id of the report counts as new.
    }
    return ids;
}

std::optional<OrderedJson> read_report_object(const fs::path& report) {
    const auto text = try_read_file(report);
    if (!text) return std::nullopt;
    OrderedJson value = parse_ordered_json_or_discarded(*text);
    if (value.is_discarded() || !value.is_object()) return std::nullopt;
    return value;
}

namespace {

// Goes from the provider entries through the comparisons to the votes on new quests. Ids in
// baseline_ids are left out of the new quests, so an empty set makes every reported id new.
OnlineSummary classify(const ParsedReport& parsed, const std::set<std::int64_t>& baseline_ids) {
    OnlineSummary s;
    const OrderedJson& report = parsed.doc;
    if (!report.is_object()) return s;
    s.present = true;
    s.generated_at = member(report, "generatedAt");
    const OrderedJson& baseline = object_member(report, "baseline");
    s.baseline_records = whole(member(baseline, "records"));
    s.baseline_sha = text_of(member(baseline, "sha256")).substr(0, kBaselineShaDigits);

    for (const auto& [id, entry] : object_member(report, "providers").items()) {
        const OrderedJson& error = member(entry, "error");
        if (error.is_null()) {
            ++s.providers_downloaded;
        } else {
            ++s.providers_failed;
            s.errors.push_back(id + ": " + text_of(error));
        }
    }

    const std::vector<ProviderView> views = provider_views(parsed);
    std::set<std::int64_t> changed;
    for (const ProviderView& v : views) {
        ProviderSummary p;
        p.id = v.id;
        p.title = v.title;
        const std::string status = text_of(member(*v.entry, "status"));
        p.status = status.empty() ? "OK" : status;
        const OrderedJson& sha = member(*v.entry, "sha");
        if (sha.is_string()) p.sha = sha.get<std::string>().substr(0, kShaDigits);
        p.date = member(*v.entry, "upstreamDate");
        const OrderedJson& parsed_records = member(*v.entry, "parsedQuestRecords");
        // A numeric parsedQuestRecords wins even when it is 0: 0 with providerRecords 50 gives 0
        // records and an unusable provider, while a missing one gives 50.
        p.records = parsed_records.is_number() ? whole(parsed_records) : whole(member(*v.comparison, "providerRecords"));
        p.usable = p.records > 0;
        p.error = member(*v.entry, "error");
        if (p.usable) ++s.providers_with_usable_records;
        if (p.status == "UNSUPPORTED_FORMAT") s.unsupported_format_providers.push_back(p.id);
        s.per_provider.push_back(std::move(p));

        for (const std::int64_t qid : id_list(member(*v.comparison, "changedQuestIds"))) changed.insert(qid);
        const OrderedJson& sample = member(*v.comparison, "changedSample");
        // Counts sampled fields per provider without removing repeats: two providers changing the
        // same two fields of one quest add 4 here, but that quest adds only 1 to changed_unique if
        // both list it in changedQuestIds.
        if (sample.is_array())
            for (const OrderedJson& row : sample) s.field_changes_total += static_cast<std::int64_t>(object_member(row, "fields").size());
        add_count(s.occurrence_new_sum, whole(member(*v.comparison, "newToBaseline")));
        add_count(s.occurrence_changed_sum, whole(member(*v.comparison, "changedQuests")));
    }
    s.changed_unique = static_cast<std::int64_t>(changed.size());
    // A provider whose check failed has no comparison: it is kept apart, so
    // that whoever shows the providers shows the failure and counts it.
    for (const auto& [id, entry] : object_member(report, "providers").items()) {
        // Has to run after the loop above, as the lookup needs per_provider complete. A failed
        // provider that does have a comparison is already listed there and is not repeated.
        const OrderedJson& error = member(entry, "error");
        if (error.is_null() || s.provider(id)) continue;
        ProviderSummary p;
        p.id = id;
        const std::string title = text_of(member(entry, "title"));
        p.title = title.empty() ? id : title;
        p.status = FAILED_STATUS;
        p.date = member(entry, "upstreamDate");
        p.error = error;
        s.failed_providers.push_back(std::move(p));
    }

    for (const auto& [qid, vote] : new_quest_votes(views)) {
        if (baseline_ids.count(qid)) continue;
        ++s.new_unique;
        if (vote.agreement() >= 2) {
            // The count runs on past SUMMARY_ID_LIMIT while the id list stops there, so the list's
            // length must not be taken for the count.
            ++s.verified_new;
            if (s.verified_new_ids.size() < SUMMARY_ID_LIMIT) s.verified_new_ids.push_back(qid);
        } else if (vote.titles.size() >= 2 && s.name_conflict_new_ids.size() < SUMMARY_ID_LIMIT) {
            // Reached with two or more titles of which none has two voters: "Wolf Hunt" against
            // "Bear Hunt" is a conflict, while a third provider's "wolf hunt" would make the quest
            // verified.
            s.name_conflict_new_ids.push_back(qid);
        }
    }
    // Covers conflicts, single reports and quests without a title: 10 new with 4 verified leave 6.
    s.needs_review_new = s.new_unique - s.verified_new;
    return s;
}

}  // namespace

// An explicit set, even an empty one, replaces the catalogue; only a missing one leads to the file
// found from the report's path. An unusable report gives a default summary.
OnlineSummary classify_online_results(const fs::path& report, const std::optional<std::set<std::int64_t>>& baseline_ids) {
    const auto parsed = read_report(report);
    if (!parsed) return {};
    return classify(*parsed, baseline_ids ? *baseline_ids : catalogue_ids(workspace_catalogue(report)));
}

OnlineSummary classify_online_report(const OrderedJson& report, const std::set<std::int64_t>& baseline_ids) {
    return classify(from_document(report), baseline_ids);
}

// Collects the rows in an ordered map first and adds catalogue data in a last pass, so new quests
// and changes are filled by the same code. Ids the catalogue knows are not dropped here, unlike in
// classify.
std::vector<OnlineRow> build_online_rows(const fs::path& report, const std::optional<fs::path>& catalogue) {
    std::vector<OnlineRow> rows;
    const auto parsed = read_report(report);
    if (!parsed) return rows;
    Baseline catalogue_rows;
    try {
        catalogue_rows = load_wayloft_quest_db(catalogue ? *catalogue : workspace_catalogue(report));
    } catch (const std::exception&) {
        // Without a catalogue the catalogue columns show "-".
    }
    const std::vector<ProviderView> views = provider_views(*parsed);

    // (qid, 0, "") for a new quest, (qid, 1, field) for a change: the row order.
    std::map<std::tuple<std::int64_t, int, std::string>, OnlineRow> ordered;
    for (const auto& [qid, vote] : new_quest_votes(views)) {
        // Sorted by id in a copy, so the source text does not depend on the order of providers in
        // the report, while the vote keeps its own order.
        std::vector<const ProviderView*> by_id = vote.providers;
        std::sort(by_id.begin(), by_id.end(), [](const ProviderView* a, const ProviderView* b) { return a->id < b->id; });
        std::string source;
        OrderedJson sources = OrderedJson::array(), unsupported = OrderedJson::array();
        for (const ProviderView* v : by_id) {
            source += (source.empty() ? "" : " + ") + source_label(*v);
            sources.push_back(v->id);
            if (!v->has_records) unsupported.push_back(v->id);
        }
        const std::size_t agreement = vote.agreement();
        OnlineRow row = new_row();
        put(row, "qid", qid);
        put(row, "name", vote.first_name ? *vote.first_name : kNone);
        put(row, "source", source);
        put(row, "sources", std::move(sources));
        put(row, "questLevel", kNone);
        put(row, "minLevel", kNone);
        put(row, "zone", kNone);
        put(row, "changeType", "NOVÝ quest");
        put(row, "oldValue", kNone);
        put(row, "newValue", vote.first_name ? *vote.first_name : kNone);
        // The same three-way choice is made again for confCode and confArg below, so both must
        // change together. An agreement of 3 gives a confidence text starting with 3, code AGREE
        // and argument 3; two titles with one voter each give NAME_CONFLICT with a null argument.
        if (agreement >= 2) {
            put(row, "confidence", std::to_string(agreement) + std::string(AGREEMENT_SUFFIX));
            put(row, "status", "NOVÝ");
            put(row, "statusCode", "NEW");
        } else if (vote.titles.size() >= 2) {
            put(row, "confidence", "KONFLIKT názvů mezi zdroji");
            put(row, "status", "REVIEW");
            put(row, "statusCode", "REVIEW");
        } else {
            put(row, "confidence", "1 zdroj – potřebuje review");
            put(row, "status", "REVIEW");
            put(row, "statusCode", "REVIEW");
        }
        put(row, "changeCode", "NEW_QUEST");
        put(row, "confCode", agreement >= 2 ? "AGREE" : vote.titles.size() >= 2 ? "NAME_CONFLICT" : "SINGLE");
        put(row, "confArg", agreement >= 2 ? OrderedJson(agreement) : OrderedJson(nullptr));
        put(row, "unsupportedSources", std::move(unsupported));
        ordered.emplace(std::make_tuple(qid, 0, std::string()), std::move(row));
    }
    for (const ProviderView& v : views) {
        const OrderedJson& sample = member(*v.comparison, "changedSample");
        if (!sample.is_array()) continue;
        for (const OrderedJson& change : sample) {
            const auto qid = quest_id(member(change, "qid"));
            if (!qid) continue;
            for (const auto& [field, values] : object_member(change, "fields").items()) {
                auto key = std::make_tuple(*qid, 1, field);
                if (ordered.count(key)) continue;  // the first provider's row is kept
                const auto name = v.names->find(*qid);
                OnlineRow row = new_row();
                put(row, "qid", *qid);
                put(row, "name", name != v.names->end() && !name->second.empty() ? name->second : kNone);
                put(row, "source", source_label(v));
                put(row, "sources", OrderedJson::array({v.id}));
                put(row, "questLevel", kNone);
                put(row, "minLevel", kNone);
                put(row, "zone", kNone);
                put(row, "changeType", std::string(LEGACY_CHANGE_PREFIX) + field);
                put(row, "oldValue", member(values, "baseline"));
                put(row, "newValue", member(values, "candidate"));
                put(row, "confidence", "SINGLE_SOURCE – needs review");
                put(row, "status", "ZMĚNA");
                put(row, "statusCode", "CHANGED");
                put(row, "changeCode", "FIELD_CHANGE");
                put(row, "changeField", field);
                put(row, "confCode", "SINGLE");
                put(row, "confArg", nullptr);
                put(row, "unsupportedSources", v.has_records ? OrderedJson::array() : OrderedJson::array({v.id}));
                ordered.emplace(std::move(key), std::move(row));
            }
        }
    }
    rows.reserve(ordered.size());
    for (auto& [key, row] : ordered) {
        const auto known = catalogue_rows.find(std::get<0>(key));
        if (known != catalogue_rows.end()) {
            const BaselineRow& c = known->second;
            // A name from the report wins over the catalogue's. Levels and zone hold only the
            // placeholder so far and take what the catalogue has. These keys exist already, so
            // indexing changes members in place and adds none.
            if ((row["name"].is_null() || row["name"] == kNone) && c.name) row["name"] = *c.name;
            if (c.questLevel) row["questLevel"] = *c.questLevel;
            if (c.minLevel) row["minLevel"] = *c.minLevel;
            if (c.zoneName && !c.zoneName->empty()) row["zone"] = *c.zoneName;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Lists one entry per provider, quest and field, so a field changed by two providers appears twice
// here but once in the rows.
std::vector<ChangedField> changed_fields(const OrderedJson& report) {
    std::vector<ChangedField> out;
    for (const auto& [provider, comparison] : object_member(report, "comparison").items()) {
        const OrderedJson& sample = member(comparison, "changedSample");
        if (!sample.is_array()) continue;
        for (const OrderedJson& change : sample) {
            const auto qid = quest_id(member(change, "qid"));
            if (!qid) continue;
            for (const auto& [field, values] : object_member(change, "fields").items())
                out.push_back({provider, *qid, field, member(values, "baseline"), member(values, "candidate")});
        }
    }
    return out;
}

// The first source with a list decides, even an empty one: changedQuests [] in the diff file gives
// 0 without a look at the semantic file. A file that is missing, unreadable or without such an
// array passes the question on.
long long wdb_changed_count(const fs::path& reports_dir) {
    const auto list_size = [](const std::optional<OrderedJson>& doc, std::initializer_list<const char*> keys) {
        if (!doc) return std::optional<long long>();
        for (const char* key : keys) {
            const OrderedJson& value = member(*doc, key);
            if (value.is_array()) return std::optional<long long>(static_cast<long long>(value.size()));
        }
        return std::optional<long long>();
    };
    if (const auto n = list_size(read_report_object(reports_dir / DIFF_FILE), {"changedQuests", "changed"})) return *n;
    if (const auto n = list_size(read_report_object(reports_dir / SEMANTIC_FILE), {"changedQuests"})) return *n;
    return 0;
}

OnlineSummary online_summary(const Paths& paths) {
    return classify_online_results(paths.reports_dir / CANDIDATE_FILE,
                                   catalogue_ids(paths.workspace / "DB" / "zozezod" / "quest.lua"));
}

std::vector<OnlineRow> online_rows(const Paths& paths) {
    return build_online_rows(paths.reports_dir / CANDIDATE_FILE, paths.workspace / "DB" / "zozezod" / "quest.lua");
}

// ---- the cached views ----

bool OnlineViews::Key::operator==(const Key& o) const {
    return report_exists == o.report_exists && catalogue_exists == o.catalogue_exists &&
           report.size == o.report.size && report.mtime_ns == o.report.mtime_ns &&
           catalogue.size == o.catalogue.size && catalogue.mtime_ns == o.catalogue.mtime_ns;
}

OnlineViews::OnlineViews(fs::path report, fs::path catalogue)
    : report_(std::move(report)), catalogue_(std::move(catalogue)) {}

std::shared_ptr<OnlineViews> OnlineViews::of(const Paths& paths) {
    return std::make_shared<OnlineViews>(paths.reports_dir / CANDIDATE_FILE,
                                         paths.workspace / "DB" / "zozezod" / "quest.lua");
}

OnlineViews::Key OnlineViews::current_key() const {
    Key key;
    std::error_code ec;
    key.report = file_stamp(report_, ec);
    key.report_exists = !ec;
    key.catalogue = file_stamp(catalogue_, ec);
    key.catalogue_exists = !ec;
    return key;
}

// The key is taken before the files are read: if one changes during the build, the stored key is
// already old and the next call rebuilds. The lock stays held while building, so other threads
// wait for the result, and a thread asking for another view waits as well.
std::shared_ptr<const OnlineSummary> OnlineViews::summary() {
    const Key key = current_key();
    std::lock_guard lock(mutex_);
    if (!summary_ || !summary_key_ || !(*summary_key_ == key)) {
        summary_ = std::make_shared<const OnlineSummary>(classify_online_results(report_, catalogue_ids(catalogue_)));
        summary_key_ = key;
    }
    return summary_;
}

std::shared_ptr<const std::vector<ChangedField>> OnlineViews::changes() {
    const Key key = current_key();
    std::lock_guard lock(mutex_);
    if (!changes_ || !changes_key_ || !(*changes_key_ == key)) {
        const auto parsed = read_report(report_);
        // An unusable report gives an empty list, which is cached as well, so the file is not read
        // again until the key changes. The key includes the catalogue although this list needs
        // only the report, so a new catalogue also causes a rebuild.
        changes_ = std::make_shared<const std::vector<ChangedField>>(parsed ? changed_fields(parsed->doc)
                                                                            : std::vector<ChangedField>());
        changes_key_ = key;
    }
    return changes_;
}

long long OnlineViews::wdb_changed() {
    const fs::path folder = report_.parent_path();
    std::error_code ec;
    const std::pair<FileStamp, FileStamp> key{file_stamp(folder / DIFF_FILE, ec), file_stamp(folder / SEMANTIC_FILE, ec)};
    const auto same = [](const FileStamp& a, const FileStamp& b) { return a.size == b.size && a.mtime_ns == b.mtime_ns; };
    std::lock_guard lock(mutex_);
    // An unset key forces the first count even when both files are missing; the resulting 0 is
    // then kept like any other count.
    if (!wdb_key_ || !same(wdb_key_->first, key.first) || !same(wdb_key_->second, key.second)) {
        wdb_changed_ = wdb_changed_count(folder);
        wdb_key_ = key;
    }
    return wdb_changed_;
}

std::shared_ptr<const std::vector<OnlineRow>> OnlineViews::rows() {
    const Key key = current_key();
    std::lock_guard lock(mutex_);
    if (!rows_ || !rows_key_ || !(*rows_key_ == key)) {
        // Passes the catalogue explicitly, so the rows use the file the key watches and not one
        // derived from the report's path.
        rows_ = std::make_shared<const std::vector<OnlineRow>>(build_online_rows(report_, catalogue_));
        rows_key_ = key;
    }
    return rows_;
}

}  // namespace helmdeck
