/*
 * Exports observations as files and keeps a journal that drives the duplicate and daily limit
 * checks. The journal is loaded at construction into memory, and an export tests the payload
 * against it, writes the file, then adds the entry and saves the journal. A failed save undoes
 * both the entry and the file. Because the checks read only the entries in memory, a journal that
 * cannot be read starts the limits afresh.
 */
#include "helmdeck/community/observation_outbox.hpp"

#include <algorithm>
#include <system_error>

#include "helmdeck/frame/paths.hpp"
#include "helmdeck/support/json/json_number.hpp"

namespace helmdeck {

namespace {

// A journal holds 500 short entries; anything far larger is no journal.
constexpr std::uint64_t MAX_JOURNAL_BYTES = 16u << 20;

std::string text_of(const Json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A missing key or a value that does not convert gives 0, so a damaged entry still loads.
std::int64_t int_of(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) return 0;
    return int64_from_json(*it, JsonReals::refused).value_or(0);
}

// "2026-12-15" of an entry's time and of now.
std::string utc_date(stamps::TimePoint t) { return stamps::iso_utc_z(t).substr(0, 10); }

// Takes the error code and drops it, so that cleaning up inside a catch block cannot replace the
// exception being rethrown.
void remove_quietly(const std::filesystem::path& file) {
    std::error_code ec;
    std::filesystem::remove(file, ec);
}

}  // namespace

OrderedJson OutboxEntry::to_json() const {
    return OrderedJson{{"utc", utc},   {"qid", qid}, {"fingerprint", fingerprint},
                       {"file", file}, {"by", by},   {"observations", observations}};
}

OutboxEntry OutboxEntry::from_json(const Json& value) {
    OutboxEntry e;
    if (!value.is_object()) return e;
    e.utc = text_of(value, "utc");
    e.qid = int_of(value, "qid");
    e.fingerprint = text_of(value, "fingerprint");
    e.file = text_of(value, "file");
    e.by = text_of(value, "by");
    e.observations = int_of(value, "observations");
    return e;
}

OrderedJson ExportReceipt::to_json() const {
    return OrderedJson{{"file", file}, {"qid", qid}, {"fingerprint", fingerprint}, {"today", today}};
}

std::string observation_file_name(std::int64_t qid, stamps::TimePoint when) {
    return "obs_" + std::to_string(qid) + "_" + stamps::compact_utc(when) + ".json";
}

ObservationOutbox::ObservationOutbox(std::filesystem::path journal_path, std::filesystem::path outbox_dir,
                                     OutboxOptions options)
    : journal_(std::move(journal_path)), dir_(std::move(outbox_dir)), options_(std::move(options)) {
    // A caller may pass options with an empty clock function, and calling that would throw
    // std::bad_function_call on the first export.
    if (!options_.clock) options_.clock = stamps::now;
    load();
}

ObservationOutbox::ObservationOutbox(const Paths& paths, OutboxOptions options)
    : ObservationOutbox(default_journal(paths), default_dir(paths), std::move(options)) {}

std::filesystem::path ObservationOutbox::default_journal(const Paths& paths) {
    return paths.state_dir / community::JOURNAL_FILE_NAME;
}

std::filesystem::path ObservationOutbox::default_dir(const Paths& paths) {
    return paths.workspace / "exports" / community::OUTBOX_DIR_NAME;
}

void ObservationOutbox::load() {
    // Cleared before anything can fail, so that every early return below leaves the empty journal
    // and not the earlier entries.
    entries_.clear();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(journal_, ec)) return;
    Json doc;
    try {
        doc = Json::parse(read_file(journal_, MAX_JOURNAL_BYTES));
    } catch (const std::exception&) {
        return;
    }
    // A missing "kind" reads as null, which differs from the expected text and so is rejected like
    // a wrong kind.
    if (!doc.is_object() || doc.value("kind", Json()) != community::OUTBOX_KIND) return;
    auto list = doc.find("entries");
    if (list == doc.end() || !list->is_array()) return;
    // List items that are no objects are skipped, and the next save writes the journal without
    // them.
    for (const Json& entry : *list)
        if (entry.is_object()) entries_.push_back(OutboxEntry::from_json(entry));
}

void ObservationOutbox::save() {
    OrderedJson doc = OrderedJson::object();
    doc["kind"] = community::OUTBOX_KIND;
    doc["schemaVersion"] = community::OUTBOX_SCHEMA_VERSION;
    OrderedJson list = OrderedJson::array();
    for (const OutboxEntry& e : entries_) list.push_back(e.to_json());
    doc["entries"] = std::move(list);
    AtomicWriteOptions write;
    write.rename = options_.rename;
    write_file_atomic(journal_, pretty_json(doc, 2) + "\n", write);
}

ExportReceipt ObservationOutbox::submit(const OrderedJson& observation, bool opt_in, int daily_limit,
                                        const std::string& by) {
    if (!opt_in) throw CommunityError(std::string(community::ERR_OPTIN_REQUIRED));
    // Must come before the reads of "qid" and "observations" below: indexing a const JSON object
    // with an absent key is undefined, and this check has proved that both are there.
    check_payload_safe(observation);

    const stamps::TimePoint now = options_.clock();
    const std::string fingerprint = observation_fingerprint(observation);
    for (const OutboxEntry& e : entries_) {
        stamps::TimePoint at;
        // An entry whose time cannot be parsed never counts as a duplicate.
        if (e.fingerprint != fingerprint || !stamps::parse_iso(e.utc, at)) continue;
        // The window includes its edge: at 10:00:00 on the 15th an equal export from 10:00:00 on
        // the 14th is still refused, one from 09:59:59 is not.
        if (at >= now - community::DEDUP_WINDOW) throw CommunityError(std::string(community::ERR_DUPLICATE));
    }
    const std::string today = utc_date(now);
    // Counts entries whose time text starts with today's UTC date, so the count falls back to 0 at
    // UTC midnight. With a limit of 10, nine earlier exports let the tenth through, and the
    // eleventh is refused. A limit of 0 or less refuses everything.
    const auto today_count = std::count_if(entries_.begin(), entries_.end(),
                                           [&](const OutboxEntry& e) { return e.utc.rfind(today, 0) == 0; });
    if (today_count >= daily_limit) throw CommunityError(std::string(community::ERR_RATE_LIMIT));

    const std::int64_t qid = payload_int(observation["qid"]).value_or(0);
    const std::string submitted = stamps::iso_utc_micro(now);
    // The stamps go into a copy, after the fingerprint was taken. Were they part of the
    // fingerprinted content, the changing submission time would hide repeats from the duplicate
    // check.
    OrderedJson file_doc = observation;
    file_doc["submittedUtc"] = submitted;
    file_doc["submittedBy"] = by;

    std::error_code ec;
    std::filesystem::create_directories(dir_, ec);
    if (ec) throw IoError("cannot create " + dir_.string() + ": " + ec.message());
    // Made absolute because the path is kept in the journal and the receipt, where a relative one
    // would depend on the working directory.
    const std::filesystem::path file = std::filesystem::absolute(dir_ / observation_file_name(qid, now));
    AtomicWriteOptions write;
    // The listing of pending files takes only ".json" names, so a temporary file ending in ".part"
    // is not offered as a finished export.
    write.temp_suffix = ".part";
    write.rename = options_.rename;
    write_file_atomic(file, pretty_json(file_doc, 2) + "\n", write);

    // A full copy, since the trim below may drop old entries that a failed save has to bring back.
    const std::vector<OutboxEntry> before = entries_;
    entries_.push_back(OutboxEntry{submitted, qid, fingerprint, file.string(), by,
                                   static_cast<std::int64_t>(observation["observations"].size())});
    // The oldest entries sit at the front: with a limit of 500, the 501st entry pushes out the
    // first.
    if (entries_.size() > community::JOURNAL_LIMIT)
        entries_.erase(entries_.begin(), entries_.end() - static_cast<std::ptrdiff_t>(community::JOURNAL_LIMIT));
    try {
        save();
    } catch (...) {
        // File and entry exist together or not at all.
        entries_ = before;
        remove_quietly(file);
        throw;
    }
    return ExportReceipt{file.string(), qid, fingerprint, static_cast<int>(today_count) + 1};
}

// An unreadable folder makes the iterator start at its end, and an error while advancing stops the
// loop with the files found so far. The sort compares text, so "obs_10_..." comes before
// "obs_9_...".
std::vector<std::filesystem::path> ObservationOutbox::pending_files() const {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() == ".json" && it->is_regular_file(ec)) out.push_back(it->path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace helmdeck
