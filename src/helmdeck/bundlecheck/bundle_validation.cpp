/*
 * Runs the route validator as a separate process and condenses the JSON report it writes into
 * sorted rows. validate_bundle clears the old report, builds the arguments, runs the tool and
 * hands the parsed report to summarize, which relies on small readers that tolerate missing or
 * oddly typed fields. The exit code alone decides `ok`; the report only fills `summary`. In the
 * JSON form a missing summary is null, while an empty one is {}.
 */
#include "helmdeck/bundlecheck/bundle_validation.hpp"

#include <algorithm>
#include <system_error>

#include "helmdeck/frame/paths.hpp"
#include "helmdeck/gamedata/repo_tools.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/json/json_number.hpp"
#include "helmdeck/support/json/json_reader.hpp"
#include "helmdeck/support/text/utf8.hpp"

namespace fs = std::filesystem;

namespace helmdeck {

namespace {

// The first `n` code points of the text.
std::string first_code_points(const std::string& text, std::size_t n) {
    // decode_next moves `pos` past one whole character, so the cut does not fall inside a
    // multi-byte sequence; a shorter text comes back entire.
    std::size_t pos = 0;
    for (std::size_t i = 0; i < n && pos < text.size(); ++i) utf8::decode_next(text, pos);
    return text.substr(0, pos);
}

// Gives display text for a JSON value of whatever type, so an unexpected field still yields a row:
// a string has its UTF-8 repaired, null becomes "None" and 7 becomes "7".
std::string text_of(const Json& v) {
    if (v.is_string()) return utf8::repaired(v.get<std::string>());
    if (v.is_null()) return "None";
    return canonical_json(v);
}

// The last `n` lines of the text, trimmed at both ends first.
std::vector<std::string> tail_lines(const std::string& text, std::size_t n) {
    const std::string_view trimmed = utf8::ascii_trim(text);
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The trim leaves no newline at the end, so "a\nb" (3 bytes) gives "a" and start 2, then "b"
    // and start 4, which ends the loop. Blank lines inside the text count as lines; without the
    // empty() test an empty text would give one empty line.
    while (start <= trimmed.size() && !trimmed.empty()) {
        std::size_t end = trimmed.find('\n', start);
        if (end == std::string_view::npos) end = trimmed.size();
        std::string line(trimmed.substr(start, end - start));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    if (lines.size() > n) lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(n));
    return lines;
}

// Lower ranks sort first. Matching is exact, so "high", or the "None" of a missing severity, ranks
// 9, after LOW.
int severity_rank(const std::string& s) {
    if (s == "CRITICAL") return 0;
    if (s == "HIGH") return 1;
    if (s == "MEDIUM") return 2;
    if (s == "LOW") return 3;
    return 9;
}

}  // namespace

std::int64_t severity_count(const Json& counts, const char* severity) {
    if (!counts.is_object()) return 0;
    const auto it = counts.find(severity);
    if (it == counts.end()) return 0;
    return int64_from_json(*it, JsonReals::truncated).value_or(0);
}

namespace {

// Accepts a plain profile or an object that carries it under "key"; an object without "key" is
// shown as its JSON text. None only when the field is absent or null.
std::optional<std::string> profile_of(const Json& route) {
    const auto it = route.find("profile");
    if (it == route.end() || it->is_null()) return std::nullopt;
    if (it->is_object() && it->contains("key")) return text_of((*it)["key"]);
    return text_of(*it);
}

// Only the start of the range is kept: [10, 20] and {"start": 10} both give 10. An empty array or
// another shape gives none.
std::optional<std::int64_t> band_of(const Json& route) {
    const auto it = route.find("levelRange");
    if (it == route.end()) return std::nullopt;
    if (it->is_array()) return it->empty() ? std::nullopt : int64_from_json((*it)[0], JsonReals::truncated);
    if (it->is_object() && it->contains("start")) return int64_from_json((*it)["start"], JsonReals::truncated);
    return std::nullopt;
}

OrderedJson optional_json(const std::optional<std::string>& v) { return v ? OrderedJson(*v) : OrderedJson(nullptr); }

}  // namespace

fs::path validation_report_dir(const Paths& paths) { return paths.staging_dir / "validation"; }

fs::path default_report_path(const fs::path& report_dir, const fs::path& bundle) {
    // stem() drops the last extension only: "routes.v3.json" becomes "validation_routes.v3.json".
    // Bundles with equal stems share one report path within a folder.
    return report_dir / ("validation_" + bundle.stem().string() + ".json");
}

ValidationSummary summarize(const Json& report) {
    ValidationSummary s;
    if (!report.is_object() || report.empty()) return s;
    s.empty = false;
    if (const auto it = report.find("severityCounts"); it != report.end()) s.severityCounts = *it;
    s.critical = severity_count(s.severityCounts, "CRITICAL");
    s.high = severity_count(s.severityCounts, "HIGH");
    if (const auto it = report.find("missingProfiles"); it != report.end() && it->is_array())
        for (const Json& p : *it) s.missingProfiles.push_back(text_of(p));
    if (const auto it = report.find("legalProfileCount"); it != report.end()) s.legalProfileCount = *it;
    const auto routes = report.find("routes");
    // Without a routes array the counts and missing profiles read so far are still returned, with
    // no findings.
    if (routes == report.end() || !routes->is_array()) return s;
    s.routeCount = routes->size();
    for (const Json& route : *routes) {
        if (!route.is_object()) continue;
        const auto findings = route.find("findings");
        if (findings == route.end() || !findings->is_array()) continue;
        const std::optional<std::string> profile = profile_of(route);
        const std::optional<std::int64_t> band = band_of(route);
        for (const Json& f : *findings) {
            if (!f.is_object()) continue;
            FindingRow row;
            row.profile = profile;
            row.band = band;
            // An absent severity or kind reads as null and becomes "None", while an absent detail
            // becomes an empty text.
            row.severity = text_of(f.value("severity", Json()));
            row.kind = text_of(f.value("kind", Json()));
            row.detail = first_code_points(text_of(f.value("detail", Json(""))), 160);
            s.findings.push_back(std::move(row));
        }
    }
    // Rows equal in severity, profile and band keep the report's order because the sort is stable.
    // A missing profile compares as "" and a missing band as 0, so such rows come first within
    // their severity.
    std::stable_sort(s.findings.begin(), s.findings.end(), [](const FindingRow& a, const FindingRow& b) {
        const auto key = [](const FindingRow& r) {
            return std::make_tuple(severity_rank(r.severity), r.profile.value_or(""), r.band.value_or(0));
        };
        return key(a) < key(b);
    });
    // Done after the sort, so these details follow the order of the findings; they are already cut
    // to 160 code points.
    for (const FindingRow& row : s.findings)
        if (row.kind == "BAND_INCOMPLETE") s.bandIncomplete.push_back(row.detail);
    return s;
}

OrderedJson to_json(const FindingRow& r) {
    OrderedJson out = OrderedJson::object();
    out["profile"] = optional_json(r.profile);
    out["band"] = r.band ? OrderedJson(*r.band) : OrderedJson(nullptr);
    out["severity"] = r.severity;
    out["kind"] = r.kind;
    out["detail"] = r.detail;
    return out;
}

OrderedJson to_json(const ValidationSummary& s) {
    OrderedJson out = OrderedJson::object();
    if (s.empty) return out;
    out["severityCounts"] = OrderedJson::parse(s.severityCounts.dump());
    out["critical"] = s.critical;
    out["high"] = s.high;
    out["routeCount"] = s.routeCount;
    out["missingProfiles"] = s.missingProfiles;
    out["legalProfileCount"] = OrderedJson::parse(s.legalProfileCount.dump());
    OrderedJson findings = OrderedJson::array();
    for (const FindingRow& r : s.findings) findings.push_back(to_json(r));
    out["findings"] = std::move(findings);
    out["bandIncomplete"] = s.bandIncomplete;
    return out;
}

OrderedJson to_json(const BundleValidation& v) {
    OrderedJson out = OrderedJson::object();
    out["ok"] = v.ok;
    out["rc"] = v.rc;
    out["reportPath"] = v.reportPath;
    out["stdoutTail"] = v.stdoutTail;
    out["stderrTail"] = v.stderrTail;
    out["summary"] = v.summary ? to_json(*v.summary) : OrderedJson(nullptr);
    return out;
}

ValidationOptions validation_options(const Paths& paths) {
    ValidationOptions o;
    o.repo_root = paths.repo_root;
    o.report_dir = validation_report_dir(paths);
    return o;
}

BundleValidation validate_bundle(const fs::path& bundle_in, const ValidationOptions& options,
                                 const std::function<void(const std::string&)>& log) {
    const auto say = [&](const std::string& line) {
        if (log) log(line);
    };
    // The validator is a separate process and need not share this one's working directory, so it
    // gets absolute paths.
    const fs::path bundle = fs::absolute(bundle_in);
    const fs::path report = fs::absolute(options.report ? *options.report : default_report_path(options.report_dir, bundle));
    fs::create_directories(report.parent_path());
    std::error_code ec;
    fs::remove(report, ec);

    std::vector<std::string> args = {"--bundle", bundle.string(), "--out", report.string()};
    const fs::path waivers = options.repo_root / REPO_WAIVERS;
    if (fs::is_regular_file(waivers, ec)) {
        args.push_back("--waivers");
        args.push_back(fs::absolute(waivers).string());
    }
    if (options.profile) {
        args.push_back("--profile");
        args.push_back(*options.profile);
    }
    say("validate " + bundle.filename().string() + (options.profile ? " profile=" + *options.profile : ""));

    // Declared before `tools`, which is given a reference to it, so the runner is destroyed after
    // `tools`.
    std::shared_ptr<ProcessRunner> runner = options.runner ? options.runner : std::make_shared<SystemProcessRunner>();
    const RepoTools tools(options.repo_root, *runner);
    BundleValidation v;
    try {
        const RepoToolRun run = tools.run(repo_tool_calls::VALIDATE_ROUTES, args, options.repo_root, options.timeout);
        v.rc = run.exit_code;
        v.stdoutTail = tail_lines(run.out, 6);
        v.stderrTail = tail_lines(run.err, 4);
    } catch (const RepoToolUnavailable& e) {
        v.rc = 2;
        v.stderrTail = {e.what()};
    }
    for (const std::string& line : v.stdoutTail) say("  " + line);
    v.ok = v.rc == 0;
    v.reportPath = report.string();
    // Looked for whatever the exit code, since a validator that ends with 1 may still have written
    // its findings.
    if (fs::is_regular_file(report, ec)) {
        try {
            if (const std::optional<Json> parsed = read_json_bounded(read_file(report, VALIDATION_REPORT_MAX_BYTES)))
                v.summary = summarize(*parsed);
        } catch (const IoError&) {
            // An unreadable report counts as none.
        }
    }
    return v;
}

}  // namespace helmdeck
