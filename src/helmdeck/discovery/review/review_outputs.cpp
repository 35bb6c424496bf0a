/*
 * Turns a list of finished verdicts into two report files and a small tally. Both reports walk the
 * same list in the same order, so the n-th data row of the table belongs to the n-th element of
 * the JSON array. The table is built in memory, header and data alike passing through the same
 * cell escaping, before anything of it reaches the disk.
 */
#include "helmdeck/discovery/review/review_outputs.hpp"

#include "helmdeck/support/file_io.hpp"

namespace helmdeck {

namespace {

// The order here must match the cell list in decisions_csv, position by position. Nothing checks
// this, so a column added in one place only would shift the rows against their titles.
const char* const HEADER[] = {"qid",      "verdict", "name",        "reasons",   "providers",      "inRepo",   "wdb",
                              "progress", "tooltip", "tooltipHttp", "proposals", "neededEvidence", "rationale"};

std::string joined(const std::vector<std::string>& items, const std::string& separator) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += separator;
        out += items[i];
    }
    return out;
}

// The apostrophe goes in before the quoting, so it ends up inside the quotes: =A1,"x" becomes
// "'=A1,""x""".
std::string cell(std::string text) {
    if (!text.empty() &&
        (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@' || text[0] == '\t' || text[0] == '\r'))
        text.insert(text.begin(), '\'');
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

void add_row(std::string& out, const std::vector<std::string>& cells) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i) out += ',';
        out += cell(cells[i]);
    }
    out += "\r\n";
}

const char* truth(bool value) { return value ? "True" : "False"; }

}  // namespace

std::string decisions_csv(const std::vector<ReviewVerdict>& verdicts) {
    std::string out = "\xef\xbb\xbf";
    add_row(out, std::vector<std::string>(std::begin(HEADER), std::end(HEADER)));
    for (const auto& v : verdicts) {
        const ReviewEvidence& e = v.evidence;
        // Null without tooltip evidence, which leaves both tooltip cells empty. With evidence the
        // name and the status are tested separately, so a status still shows when there is no
        // name.
        const TooltipEvidence* tip = e.tooltip ? &*e.tooltip : nullptr;
        add_row(out, {std::to_string(v.qid), v.verdict, e.name.value_or(""), joined(e.reasons, "|"),
                      joined(e.providers, "|"), truth(e.inCatalog), truth(e.wdbPresent), truth(e.progressPresent),
                      tip && tip->name ? *tip->name : "", tip && tip->http ? std::to_string(*tip->http) : "",
                      std::to_string(v.proposals.size()), joined(v.needed, " ; "), v.rationale});
    }
    return out;
}

OrderedJson write_outputs(const std::vector<ReviewVerdict>& verdicts, const std::filesystem::path& folder) {
    OrderedJson list = OrderedJson::array();
    OrderedJson counts = OrderedJson::object();
    std::size_t proposals = 0;
    for (const auto& v : verdicts) {
        list.push_back(v.to_json());
        // The fallback of 0 starts the count of a verdict at its first occurrence.
        counts[v.verdict] = counts.value(v.verdict, 0) + 1;
        proposals += v.proposals.size();
    }
    write_file_atomic(folder / DECISIONS_JSON_FILE, pretty_json(list, 2));
    write_file_atomic(folder / DECISIONS_CSV_FILE, decisions_csv(verdicts));
    return OrderedJson{{"total", verdicts.size()}, {"verdicts", counts}, {"proposals", proposals}};
}

}  // namespace helmdeck
