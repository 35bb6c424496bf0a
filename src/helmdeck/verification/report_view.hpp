#pragma once
// What the verification page shows of a verification report, without
// widgets: the five gate cards, the summary's values, the gap queue with
// its filter and row texts, and the field matrix of one quest. Built from
// the report's JSON form (the file "coverage_99.json" or the document a
// pass just wrote), on the worker, so the window only lays it out.

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck::verification {

struct GateCard {
    std::optional<double> percent;
    std::optional<std::int64_t> verified;
    std::optional<std::int64_t> denominator;
    std::optional<std::string> status;
};

// One field of a verdict as the matrix shows it.
struct FieldLine {
    std::optional<std::string> category;
    std::vector<std::string> support;  // support families, else evidence families
    std::vector<std::string> conflicts;
    bool entityMismatch = false;
    std::optional<std::string> missing;
    std::vector<std::string> nonSpatial;
};

struct ProposalLine {
    std::optional<std::string> entity;
    std::string map, x, y;  // as the report writes them
    std::vector<std::string> families;
};

struct VerdictLines {
    std::optional<std::string> title;
    std::array<FieldLine, 4> fields;  // gate, start, objectives, end
    std::optional<ProposalLine> proposal;  // the start's, else the end's
};

struct GapLine {
    std::int64_t qid = 0;
    std::optional<std::string> title;
    std::vector<std::string> missingFields;
    std::vector<std::string> providers;
};

struct ReportView {
    std::array<GateCard, 5> gates;  // questIdAndGate, start, objectives, end, navigable
    std::string status = "?";
    std::string eligible = "?", excluded = "?", gated = "?", unknown = "?";
    std::string sources;  // "everythingquests@<12 of the revision>, ...", by provider id
    std::string online = "skip";  // "ok", "off" or "skip"
    std::vector<GapLine> gaps;
    std::map<std::int64_t, VerdictLines> verdicts;

    const VerdictLines* verdict(std::int64_t qid) const;
};

// None when the document is not a report object.
std::optional<ReportView> report_view(const Json& report);
std::optional<ReportView> report_view(const OrderedJson& report);
// None when the file is missing, unreadable or not a report.
std::optional<ReportView> read_report_view(const std::filesystem::path& file);

// The gap filter: a search text (quest id digits or title, without case), a
// field code ("gate", "start", "objectives", "end"; empty for all) and a
// category code ("CONFLICT", "MISSING", "SINGLE_SOURCE_CANDIDATE"; empty for all).
struct GapFilter {
    std::string search;
    std::string field;
    std::string category;
};
std::vector<const GapLine*> filter_gaps(const ReportView& view, const GapFilter& filter);

// The row texts of one gap entry and the colour kinds of its four categories.
struct GapRowText {
    std::string qid, title, missing, cats, provs;
    std::vector<std::string> tones;  // "ok", "warn", "bad", "dim", distinct, in field order
};
GapRowText gap_row_text(const ReportView& view, const GapLine& gap);

// "GAME", "INDE", "SING", "CONF", "MISS", "NOT"; "—" for none.
std::string category_abbrev(const std::optional<std::string>& category);
// "ok" for the verified categories, "warn" single-source, "bad" conflict, else "dim".
std::string category_tone(const std::optional<std::string>& category);

// The matrix lines of a quest without the proposal line: "Q<id>  <title>",
// an empty line and one line per field. Empty when the quest has no verdict.
std::vector<std::string> field_matrix(const ReportView& view, std::int64_t qid);

// The export line's values of "playable_db_report.json"; none without one.
struct ExportLine {
    std::string usable = "—", den = "—", upct = "—", verified = "—", vpct = "—", conflicts = "—", nonspatial = "—",
                sha = "—", version = "—";
};
std::optional<ExportLine> export_line(const Json& report);
std::optional<ExportLine> read_export_line(const std::filesystem::path& file);

// A percent with one decimal and a percent sign ("99.0%"); "—" for none.
std::string card_percent(const std::optional<double>& percent);

}  // namespace helmdeck::verification
