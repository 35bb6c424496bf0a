/*
 * Turns the JSON of a verification report into plain values and finished texts that a window can
 * lay out. The small template readers give nothing for a field that is absent, null or of another
 * type, so view_of can fill a ReportView from a partial report and leave defaults where data
 * lacks. It accepts both JSON document types, so a report read from disk and one still in memory
 * take the same path. filter_gaps, gap_row_text and field_matrix then work on that view alone,
 * joining gap entries to their verdicts by quest id. The export line is a separate, smaller path
 * over another document.
 */
#include "helmdeck/verification/report_view.hpp"

#include <algorithm>
#include <cstdio>

#include "helmdeck/gamedata/game_data.hpp"
#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/json/json_reader.hpp"
#include "helmdeck/support/json/value_text.hpp"
#include "helmdeck/support/text/checked_number.hpp"
#include "helmdeck/support/text/utf8.hpp"
#include "helmdeck/verification/evidence/evidence_collection.hpp"
#include "helmdeck/verification/evidence/verification_vocabulary.hpp"

namespace helmdeck::verification {

namespace {

// The largest report file the page reads.
constexpr std::uint64_t MAX_REPORT_BYTES = 512ull << 20;

// The positions in both arrays are the indexes of ReportView::gates and VerdictLines::fields, so a
// reordering here must go with the order those arrays promise in the header.
constexpr std::array<const char*, 5> kGates = {"questIdAndGate", "start", "objectives", "end", "navigable"};
constexpr std::array<const char*, 4> kFields = {"gate", "start", "objectives", "end"};

// Treats a non-object, an absent key and an explicit null alike, as nullptr, so the readers below
// need only one check. The pointer leads into the given document and lives no longer than it.
template <class J>
const J* member(const J& value, const char* key) {
    if (!value.is_object()) return nullptr;
    const auto it = value.find(key);
    return it == value.end() || it->is_null() ? nullptr : &*it;
}

template <class J>
std::optional<std::string> text_at(const J& value, const char* key) {
    const J* v = member(value, key);
    if (!v || !v->is_string()) return std::nullopt;
    return v->template get<std::string>();
}

// The unsigned test comes first because is_number_integer is also true for unsigned values, and a
// plain get of one above the int64 range would wrap to a negative number. A number written as a
// real goes through int64_from_real with fractions refused.
template <class J>
std::optional<std::int64_t> int_at(const J& value, const char* key) {
    const J* v = member(value, key);
    if (!v || !v->is_number()) return std::nullopt;
    if (v->is_number_unsigned()) return int64_from_unsigned(v->template get<std::uint64_t>());
    if (v->is_number_integer()) return v->template get<std::int64_t>();
    return int64_from_real(v->template get<double>(), RealFraction::refused);
}

template <class J>
std::optional<double> real_at(const J& value, const char* key) {
    const J* v = member(value, key);
    if (!v || !v->is_number()) return std::nullopt;
    return v->template get<double>();
}

template <class J>
std::vector<std::string> texts_at(const J& value, const char* key) {
    std::vector<std::string> out;
    const J* v = member(value, key);
    if (!v || !v->is_array()) return out;
    for (const J& item : *v)
        if (item.is_string()) out.push_back(item.template get<std::string>());
    return out;
}

// The dump and parse carry a value of either document type over to Json, the form handed to
// value_text. An absent or null count reads "?", where number_text below gives a dash.
template <class J>
std::string count_text(const J& value, const char* key) {
    const J* v = member(value, key);
    return v ? value_text(Json::parse(v->dump())) : "?";
}

// Keeps a number as the JSON writer spells it. A string is returned directly, since dump would put
// quotes around it.
template <class J>
std::string number_text(const J& value, const char* key) {
    const J* v = member(value, key);
    if (!v) return "—";
    if (v->is_string()) return v->template get<std::string>();
    return v->dump();
}

std::string join(const std::vector<std::string>& values, const char* separator) {
    std::string out;
    for (const std::string& v : values) {
        if (!out.empty()) out += separator;
        out += v;
    }
    return out;
}

// Reads the verdicts of all four fields with one shape; a key that a field's verdict lacks leaves
// an empty list or none. The evidence families stand in only when there are no support families,
// so the two lists are never mixed.
template <class J>
FieldLine field_line(const J& verdict) {
    FieldLine f;
    f.category = text_at(verdict, "category");
    f.support = texts_at(verdict, "supportFamilies");
    if (f.support.empty()) f.support = texts_at(verdict, "evidenceFamilies");
    f.conflicts = texts_at(verdict, "conflicts");
    const J* mismatch = member(verdict, "entityMismatch");
    f.entityMismatch = mismatch && mismatch->is_boolean() && mismatch->template get<bool>();
    f.missing = text_at(verdict, "missing");
    f.nonSpatial = texts_at(verdict, "nonSpatialFamilies");
    return f;
}

// An absent or non-object proposal gives none, which lets view_of fall through from the start to
// the end. Missing coordinates inside a proposal become dashes and do not discard it.
template <class J>
std::optional<ProposalLine> proposal_of(const J& role) {
    const J* g = member(role, "gapProposal");
    if (!g || !g->is_object()) return std::nullopt;
    ProposalLine p;
    p.entity = text_at(*g, "entity");
    p.map = number_text(*g, "mapID");
    p.x = number_text(*g, "x");
    p.y = number_text(*g, "y");
    p.families = texts_at(*g, "supportFamilies");
    return p;
}

// Only an object with a non-null "gates" member counts as a report; everything else is optional. A
// gate that is absent leaves its card empty at its own index, so the other cards do not shift.
template <class J>
std::optional<ReportView> view_of(const J& report) {
    if (!report.is_object() || !member(report, "gates")) return std::nullopt;
    ReportView v;
    const J& gates = *member(report, "gates");
    for (std::size_t i = 0; i < kGates.size(); ++i) {
        const J* g = member(gates, kGates[i]);
        if (!g) continue;
        v.gates[i].percent = real_at(*g, "percent");
        v.gates[i].verified = int_at(*g, "verified");
        v.gates[i].denominator = int_at(*g, "denominator");
        v.gates[i].status = text_at(*g, "status");
    }
    v.status = text_at(report, "status").value_or("?");
    if (const J* d = member(report, "denominator")) {
        v.eligible = count_text(*d, "eligible");
        v.excluded = count_text(*d, "excluded");
        v.gated = count_text(*d, "gated");
        v.unknown = count_text(*d, "unknownEligibility");
    }
    if (const J* sources = member(report, "sources"); sources && sources->is_object()) {
        std::vector<std::string> parts;
        for (const auto& [provider, entry] : sources->items()) {
            const auto revision = text_at(entry, "revision");
            parts.push_back(provider + "@" + (revision ? revision->substr(0, 12) : std::string("—")));
        }
        // By provider id, whether the report came from its file or from the pass.
        std::sort(parts.begin(), parts.end());
        v.sources = join(parts, ", ");
    }
    // A successful refresh wins whatever "attempted" says. "off" means tried without success, and
    // the default "skip" stays when neither flag is true.
    if (const J* online = member(report, "onlineRefresh")) {
        const J* attempted = member(*online, "attempted");
        const J* ok = member(*online, "ok");
        if (ok && ok->is_boolean() && ok->template get<bool>()) v.online = "ok";
        else if (attempted && attempted->is_boolean() && attempted->template get<bool>()) v.online = "off";
    }
    if (const J* queue = member(report, "gapQueue"); queue && queue->is_array()) {
        for (const J& entry : *queue) {
            // The quest id is the link to the verdicts, so an entry without a readable one is
            // dropped and the rest of the queue is kept.
            const auto qid = int_at(entry, "qid");
            if (!qid) continue;
            GapLine g;
            g.qid = *qid;
            g.title = text_at(entry, "title");
            g.missingFields = texts_at(entry, "missingFields");
            g.providers = texts_at(entry, "providersPresent");
            v.gaps.push_back(std::move(g));
        }
    }
    if (const J* verdicts = member(report, "verdicts"); verdicts && verdicts->is_object()) {
        for (const auto& [key, verdict] : verdicts->items()) {
            // Object keys are texts, so the quest id must be recovered from the key; an entry
            // whose key yields none is passed over. Should two keys yield the same id, emplace
            // keeps the first.
            const auto qid = quest_id_key(key);
            if (!qid || !verdict.is_object()) continue;
            VerdictLines lines;
            lines.title = text_at(verdict, "title");
            for (std::size_t f = 0; f < kFields.size(); ++f)
                if (const J* field = member(verdict, kFields[f])) lines.fields[f] = field_line(*field);
            if (const J* start = member(verdict, "start")) lines.proposal = proposal_of(*start);
            if (!lines.proposal)
                if (const J* end = member(verdict, "end")) lines.proposal = proposal_of(*end);
            v.verdicts.emplace(*qid, std::move(lines));
        }
    }
    return v;
}

std::string padded(std::string text, std::size_t width) {
    // Width in characters; the matrix texts are ASCII but for the dash.
    std::size_t chars = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are not counted, so the three-byte dash
    // takes one column. Counting bytes would leave its row two spaces short. A text already wider
    // than the column is not cut.
    for (unsigned char c : text) chars += (c & 0xC0) != 0x80;
    if (chars < width) text.append(width - chars, ' ');
    return text;
}

}  // namespace

// The pointer leads into the map of this view and is nullptr for a quest without a verdict;
// callers must not keep it beyond the view.
const VerdictLines* ReportView::verdict(std::int64_t qid) const {
    const auto it = verdicts.find(qid);
    return it == verdicts.end() ? nullptr : &it->second;
}

std::optional<ReportView> report_view(const Json& report) { return view_of(report); }
std::optional<ReportView> report_view(const OrderedJson& report) { return view_of(report); }

// The error_code overload keeps a failing file check from throwing. Of the exceptions only IoError
// becomes none; any other reaches the caller.
std::optional<ReportView> read_report_view(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
    try {
        const auto doc = read_json_bounded(read_file(file, MAX_REPORT_BYTES));
        if (!doc) return std::nullopt;
        return view_of(*doc);
    } catch (const IoError&) {
        return std::nullopt;
    }
}

// The three criteria must all hold, and an empty one lets everything through. The results keep the
// queue's order and point into view.gaps, so the view must outlive them and its gaps must not
// change meanwhile.
std::vector<const GapLine*> filter_gaps(const ReportView& view, const GapFilter& filter) {
    std::vector<const GapLine*> out;
    const std::string needle = fold_case(std::string(utf8::ascii_trim(filter.search)));
    // The id matches on any run of its digits: a search for "12" finds quest 3128 as well as quest
    // 12.
    for (const GapLine& g : view.gaps) {
        if (!needle.empty() && std::to_string(g.qid).find(needle) == std::string::npos &&
            fold_case(g.title.value_or("")).find(needle) == std::string::npos)
            continue;
        if (!filter.field.empty() &&
            std::find(g.missingFields.begin(), g.missingFields.end(), filter.field) == g.missingFields.end())
            continue;
        // One matching field of the four is enough. A gap whose quest has no verdict cannot match
        // a category and drops out once this criterion is set.
        if (!filter.category.empty()) {
            const VerdictLines* v = view.verdict(g.qid);
            bool any = false;
            if (v)
                for (const FieldLine& f : v->fields) any = any || f.category == filter.category;
            if (!any) continue;
        }
        out.push_back(&g);
    }
    return out;
}

// Takes the word before the first underscore, then at most four letters: "SINGLE_SOURCE_CANDIDATE"
// gives "SINGLE" and then "SING". Without an underscore find returns npos and the whole code is
// the word, so "CONFLICT" gives "CONF".
std::string category_abbrev(const std::optional<std::string>& category) {
    if (!category || category->empty()) return "—";
    const std::string word = category->substr(0, category->find('_'));
    return word.substr(0, 4);
}

std::string category_tone(const std::optional<std::string>& category) {
    if (!category) return "dim";
    if (is_verified_truth(*category)) return "ok";
    if (*category == SINGLE_SOURCE) return "warn";
    if (*category == CONFLICT) return "bad";
    return "dim";
}

// A gap without a verdict still gets all four category texts, each with a dash, and the single
// tone "dim". A tone is added only at its first use: a conflict at the gate and three missing
// fields give "bad", "dim".
GapRowText gap_row_text(const ReportView& view, const GapLine& gap) {
    GapRowText r;
    r.qid = std::to_string(gap.qid);
    r.title = gap.title.value_or("—");
    r.missing = join(gap.missingFields, ", ");
    const VerdictLines* v = view.verdict(gap.qid);
    std::vector<std::string> cats;
    for (std::size_t f = 0; f < kFields.size(); ++f) {
        const std::optional<std::string> category = v ? v->fields[f].category : std::nullopt;
        cats.push_back(std::string(kFields[f]) + ":" + category_abbrev(category));
        const std::string tone = category_tone(category);
        if (std::find(r.tones.begin(), r.tones.end(), tone) == r.tones.end()) r.tones.push_back(tone);
    }
    r.cats = join(cats, " ");
    r.provs = gap.providers.empty() ? "—" : join(gap.providers, ",");
    return r;
}

std::vector<std::string> field_matrix(const ReportView& view, std::int64_t qid) {
    std::vector<std::string> lines;
    const VerdictLines* v = view.verdict(qid);
    if (!v) return lines;
    lines.push_back("Q" + std::to_string(qid) + "  " + v->title.value_or("—"));
    lines.push_back("");
    for (std::size_t f = 0; f < kFields.size(); ++f) {
        const FieldLine& field = v->fields[f];
        // The widths 10, 34 and 28 align the columns over the four lines; "objectives" fills the
        // first exactly. The conflicts and the optional remarks come last because their length
        // varies and nothing is aligned after them.
        std::string line = padded(kFields[f], 10) + " " + padded(field.category.value_or("—"), 34) + " " +
                           padded("support:" + (field.support.empty() ? std::string("—") : join(field.support, ",")), 28) +
                           " conflicts:" + (field.conflicts.empty() ? std::string("—") : join(field.conflicts, ","));
        if (field.entityMismatch) line += "  [entity mismatch]";
        if (field.missing) line += "  [missing:" + *field.missing + "]";
        if (!field.nonSpatial.empty()) line += "  non-spatial per " + join(field.nonSpatial, ",");
        lines.push_back(std::move(line));
    }
    return lines;
}

// A value that the document lacks keeps the dash ExportLine starts with, so any object gives a
// line, even an empty one. The hash is cut to its first 16 characters for display.
std::optional<ExportLine> export_line(const Json& report) {
    if (!report.is_object()) return std::nullopt;
    ExportLine e;
    if (const Json* stats = member(report, "stats")) {
        e.usable = number_text(*stats, "usable");
        e.upct = number_text(*stats, "usablePercent");
        e.verified = number_text(*stats, "verified");
        e.vpct = number_text(*stats, "verifiedPercent");
        e.conflicts = number_text(*stats, "conflicted");
        e.nonspatial = number_text(*stats, "nonspatial");
    }
    if (const Json* den = member(report, "denominator")) e.den = number_text(*den, "eligible");
    if (const auto sha = text_at(report, "contentSha256")) e.sha = sha->substr(0, 16);
    e.version = number_text(report, "generated");
    return e;
}

// Follows the same rules as read_report_view: no file, an IoError or an unreadable document gives
// none.
std::optional<ExportLine> read_export_line(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
    try {
        const auto doc = read_json_bounded(read_file(file, MAX_REPORT_BYTES));
        if (!doc) return std::nullopt;
        return export_line(*doc);
    } catch (const IoError&) {
        return std::nullopt;
    }
}

// The value is rounded, so 99.96 shows as "100.0%" although the gate is not full. snprintf cuts a
// huge value to the buffer and does not write past it.
std::string card_percent(const std::optional<double>& percent) {
    if (!percent) return "—";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.1f%%", *percent);
    return buffer;
}

}  // namespace helmdeck::verification
