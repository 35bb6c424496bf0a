/*
 * Keeps two JSON documents in a staging folder, one of tooltip answers and one of audit
 * advisories, and converts them to and from maps by quest id. refresh_tooltips fetches what the
 * cache lacks and returns the reread cache; its result can be passed to run_review_audit, which
 * runs the audit, optionally saves the advisories and returns them. load_verdicts and verdict_for
 * read those back later. The files are the only state that lasts between calls, and a reader takes
 * an absent or foreign file as empty.
 */
#include "helmdeck/discovery/review/review_feed.hpp"
#include "helmdeck/support/json/ordered_json_reader.hpp"

#include <thread>

#include "helmdeck/discovery/review/tooltip_text.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/json/json_reader.hpp"
#include "helmdeck/support/json/json_number.hpp"

namespace fs = std::filesystem;

namespace helmdeck {

namespace {

// A JSON object read in file order, or none.
std::optional<OrderedJson> read_object(const fs::path& file) {
    const auto text = try_read_file(file);
    // The text is parsed twice: the bounded reader acts as a gate and its result is dropped, then
    // the second parser builds the document with its keys in file order.
    if (!text || !read_json_bounded(*text)) return std::nullopt;
    OrderedJson doc = parse_ordered_json_or_discarded(*text);
    if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
    return doc;
}

bool of_kind(const OrderedJson& doc, const char* kind) {
    const auto it = doc.find("kind");
    return it != doc.end() && it->is_string() && it->get<std::string>() == kind;
}

// A missing or mistyped "byQid" gives an empty object, so callers can loop over it or add to it
// without a test of their own.
OrderedJson by_qid(const OrderedJson& doc) {
    const auto it = doc.find("byQid");
    return it != doc.end() && it->is_object() ? *it : OrderedJson::object();
}

// A whole number written in decimal digits, with an optional minus.
std::optional<QuestId> qid_of(const std::string& key) {
    // "-12" is checked from its second character on. The empty key and a lone "-" have no digits
    // and give none, as do "+5" and "12a".
    const std::size_t start = !key.empty() && key[0] == '-' ? 1 : 0;
    if (key.size() == start) return std::nullopt;
    for (std::size_t i = start; i < key.size(); ++i)
        if (key[i] < '0' || key[i] > '9') return std::nullopt;
    return int64_from_number_text(key);
}

// The status code of a refusal "http_<digits>", or none.
std::optional<std::int64_t> refusal_status(const std::string& reason) {
    // 5 is the length of "http_". "http_404" gives 404; "http_", "http_4x" and "net_err" give
    // none, which refresh_tooltips takes as no answer from the service.
    if (reason.rfind("http_", 0) != 0 || reason.size() == 5) return std::nullopt;
    for (std::size_t i = 5; i < reason.size(); ++i)
        if (reason[i] < '0' || reason[i] > '9') return std::nullopt;
    return int64_from_number_text(reason.substr(5));
}

ReviewProposal proposal_from_json(const OrderedJson& value) {
    ReviewProposal p;
    // A list item that is not an object becomes an empty proposal instead of being dropped, so the
    // list keeps its length.
    if (!value.is_object()) return p;
    p.field = value.value("field", "");
    p.action = value.value("action", "");
    // Tests for the key, not for null: an absent key stays absent, while a stored null comes back
    // as a null value.
    if (value.contains("value")) p.value = value["value"];
    p.provenance = value.contains("provenance") ? value["provenance"] : OrderedJson::object();
    p.confidence = value.value("confidence", "");
    return p;
}

std::optional<ReviewAdvisory> advisory_from_json(const OrderedJson& value) {
    // The only case that rejects an advisory as a whole. Missing or mistyped texts become empty,
    // and items of "needed" that are not strings are skipped.
    if (!value.is_object()) return std::nullopt;
    ReviewAdvisory a;
    const auto text = [&](const char* key) {
        const auto it = value.find(key);
        return it != value.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    a.verdict = text("verdict");
    a.rationale = text("rationale");
    if (const auto it = value.find("needed"); it != value.end() && it->is_array())
        for (const auto& item : *it)
            if (item.is_string()) a.needed.push_back(item.get<std::string>());
    if (const auto it = value.find("proposals"); it != value.end() && it->is_array())
        for (const auto& item : *it) a.proposals.push_back(proposal_from_json(item));
    return a;
}

}  // namespace

// Filled by position, so the order must match the struct's members; verdict and rationale are both
// strings, and swapping them would still compile. The quest id is dropped because the maps and
// files use it as their key.
ReviewAdvisory ReviewAdvisory::of(const ReviewVerdict& v) { return {v.verdict, v.rationale, v.needed, v.proposals}; }

OrderedJson ReviewAdvisory::to_json() const {
    OrderedJson list = OrderedJson::array();
    for (const auto& p : proposals) list.push_back(p.to_json());
    return {{"verdict", verdict}, {"rationale", rationale}, {"needed", needed}, {"proposals", list}};
}

// ReviewProposal has no equality of its own, so both sides are compared as JSON. The order within
// needed and proposals counts.
bool ReviewAdvisory::operator==(const ReviewAdvisory& other) const { return to_json() == other.to_json(); }

TooltipEntries cached_tooltips(const fs::path& staging) {
    TooltipEntries out;
    const auto doc = read_object(staging / TOOLTIP_FILE);
    if (!doc || !of_kind(*doc, TOOLTIP_CACHE_KIND)) return out;
    const OrderedJson entries = by_qid(*doc);
    // The entry's shape is not checked here; tooltip_evidence copes with one that is not an
    // object.
    for (const auto& [key, entry] : entries.items())
        if (const auto qid = qid_of(key)) out[*qid] = entry;
    return out;
}

TooltipEntries refresh_tooltips(const std::vector<QuestId>& qids, const fs::path& staging,
                                const TooltipRefresh& options) {
    const fs::path file = staging / TOOLTIP_FILE;
    const auto doc = read_object(file);
    OrderedJson entries = doc ? by_qid(*doc) : OrderedJson::object();
    const auto fetch = options.fetcher ? options.fetcher : [](QuestId qid) { return fetch_tooltip(qid); };
    const auto clock = options.clock ? options.clock : [] { return stamps::now(); };

    std::size_t attempts = 0;
    int without_answer = 0;
    for (const QuestId qid : qids) {
        const std::string key = std::to_string(qid);
        // Cached quests, refusals included, cost no attempt. With 300 ids, 50 of them cached and a
        // cap of 200, 200 are fetched and 50 wait for a later refresh.
        if (entries.contains(key)) continue;
        if (attempts >= options.cap || without_answer >= TOOLTIP_DEAD_SERVICE_ATTEMPTS) break;
        // Not asked before the first attempt. It breaks instead of returning, so that answers
        // already fetched are still written below.
        if (attempts > 0 && options.cancelled && options.cancelled()) break;
        const TooltipFetch got = fetch(qid);
        ++attempts;
        if (got.payload) {
            without_answer = 0;
            // The level read from the tooltip comes first, the payload's own "minLevel" second; if
            // neither gives one, null is stored.
            std::optional<std::int64_t> level = tooltip_fields(*got.payload).min_level;
            if (!level && got.payload->contains("minLevel"))
                level = int64_from_json(got.payload->at("minLevel"), JsonReals::whole);
            // A fetcher that returns a payload must put a string "name" in it.
            entries[key] = {{"http", 200},
                            {"name", got.payload->at("name").get<std::string>()},
                            {"minLevel", level ? OrderedJson(*level) : OrderedJson(nullptr)},
                            {"fetchedUtc", stamps::iso_utc_z(clock())}};
        } else {
            const std::string reason = got.reason.value_or("net_err");
            const auto status = refusal_status(reason);
            // Any status shows that the service is alive and restarts the count: four failures, a
            // 429 and one more failure leave it at 1, not 5.
            without_answer = status ? 0 : without_answer + 1;
            // Such an entry has no name, so the audit sees it as not present but with its status;
            // a 404 then leads to INVALID.
            if (status == 404 || status == 410)
                entries[key] = {{"http", *status}, {"error", reason}, {"fetchedUtc", stamps::iso_utc_z(clock())}};
        }
        // Also runs after the last attempt. At the defaults, 200 attempts add 70 seconds of
        // pauses.
        if (options.sleep > 0) {
            const std::chrono::duration<double> pause(options.sleep);
            if (options.pause) options.pause(pause);
            else std::this_thread::sleep_for(pause);
        }
    }
    // Without an attempt the file is left untouched. After one it is rewritten even if nothing new
    // was stored.
    if (attempts > 0) {
        OrderedJson out = {{"kind", TOOLTIP_CACHE_KIND}, {"schemaVersion", 1}, {"byQid", entries}};
        write_file_atomic(file, pretty_json(out, 1));
    }
    // Read back so that the result passes the same key filter as a later read. It holds the whole
    // cache, not just the requested quests.
    return cached_tooltips(staging);
}

fs::path save_verdicts(const std::vector<ReviewVerdict>& verdicts, const fs::path& staging, stamps::TimePoint now) {
    OrderedJson entries = OrderedJson::object();
    // The document is built from these verdicts alone, so advisories of earlier passes disappear.
    // If a quest occurs twice, its last verdict stays.
    for (const auto& v : verdicts) entries[std::to_string(v.qid)] = ReviewAdvisory::of(v).to_json();
    const OrderedJson doc = {{"kind", REVIEW_VERDICTS_KIND},
                             {"schemaVersion", 1},
                             {"generatedUtc", stamps::iso_utc_z(now)},
                             {"byQid", entries}};
    const fs::path file = staging / VERDICTS_FILE;
    write_file_atomic(file, pretty_json(doc, 1));
    return file;
}

std::map<QuestId, ReviewAdvisory> load_verdicts(const fs::path& staging) {
    std::map<QuestId, ReviewAdvisory> out;
    const auto doc = read_object(staging / VERDICTS_FILE);
    if (!doc || !of_kind(*doc, REVIEW_VERDICTS_KIND)) return out;
    const OrderedJson entries = by_qid(*doc);
    for (const auto& [key, value] : entries.items()) {
        const auto qid = qid_of(key);
        if (!qid) continue;
        if (auto advisory = advisory_from_json(value)) out[*qid] = std::move(*advisory);
    }
    return out;
}

std::optional<ReviewAdvisory> verdict_for(QuestId qid, const fs::path& staging) {
    // Reads and parses the whole file on each call; for many quests, call load_verdicts once.
    auto all = load_verdicts(staging);
    const auto it = all.find(qid);
    if (it == all.end()) return std::nullopt;
    return it->second;
}

std::map<QuestId, ReviewAdvisory> run_review_audit(const std::vector<CandidateRecord>& rows, const ProviderData& data,
                                                   const std::set<QuestId>& baseline_ids,
                                                   const ShippedEndpoints& shipped_ep, const TooltipEntries& tooltips,
                                                   const fs::path& staging, bool persist) {
    // The snapshot pointer stays null, so audit uses baseline_ids and shipped_ep. The client cache
    // and progress sets stay empty, so both flags are false in the evidence.
    AuditInputs inputs;
    inputs.baseline_ids = baseline_ids;
    inputs.shipped_ep = shipped_ep;
    inputs.tooltips = tooltips;
    const auto verdicts = audit(rows, data, inputs);
    // Saving comes before the result is built, so if the write throws, the caller gets no
    // advisories.
    if (persist) save_verdicts(verdicts, staging);
    std::map<QuestId, ReviewAdvisory> out;
    for (const auto& v : verdicts) out[v.qid] = ReviewAdvisory::of(v);
    return out;
}

}  // namespace helmdeck
