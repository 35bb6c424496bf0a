/*
 * Loads the repository's audit files and runs its solo classifier over them through RepoTools,
 * turning the JSON answers into maps keyed by quest id. The private readers throw on bad input,
 * and the two public loaders catch that and degrade. load_classifier guards each input separately,
 * while load_repo_evidence puts all three under one guard, so there the order of loading decides
 * what survives a failure.
 */
#include "helmdeck/catalogaudit/audit_inputs.hpp"

#include <system_error>

#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/json/json_reader.hpp"
#include "helmdeck/support/text/checked_number.hpp"

namespace fs = std::filesystem;

namespace helmdeck::catalogaudit {

namespace {

// The audit files are large world dumps; a bound keeps a stray file from
// exhausting memory.
constexpr std::uint64_t AUDIT_FILE_CAP = 512ull * 1024 * 1024;

// The `quests` map of an audit file; throws when it cannot be read.
Json quests_of(const fs::path& file) {
    auto doc = read_json_bounded(read_file(file, AUDIT_FILE_CAP));
    if (!doc || !doc->is_object()) throw HelmdeckError(file.string() + ": not a JSON object");
    auto it = doc->find("quests");
    // A document without a `quests` object counts as having no quests; only an unreadable file or
    // a document that is not an object is an error.
    if (it == doc->end() || !it->is_object()) return Json::object();
    return std::move(*it);
}

// Decimal quest-id keys to rows; other keys are skipped.
QuestRows rows_of(const Json& map) {
    QuestRows rows;
    if (!map.is_object()) return rows;
    for (const auto& [key, row] : map.items())
        if (auto id = int64_from_digits(key)) rows[*id] = row;
    return rows;
}

// The classifier's own reader opens the file, so it is given an absolute path that does not depend
// on the tool's working directory.
Json overlay_of(const fs::path& file, const RepoTools& tools) {
    Json answer = tools.call(repo_tool_calls::SOLO_LOAD_OVERLAY, Json{{"path", fs::absolute(file).string()}});
    if (!answer.is_object()) throw RepoToolFailed("solo_eligibility: overlay is not a map");
    return answer;
}

// Throwing on an answer that is not a map matters: an empty result would look like a successful
// run that found nothing. Single entries are treated more leniently: one with a key that is not a
// number, or a row that is not an object, is skipped, and fields of the wrong type keep their
// defaults.
ClassifierFacts facts_of(const Json& answer) {
    if (!answer.is_object()) throw RepoToolFailed("solo_eligibility: facts are not a map");
    ClassifierFacts facts;
    for (const auto& [key, row] : answer.items()) {
        const auto id = int64_from_digits(key);
        if (!id || !row.is_object()) continue;
        ClassifierFact fact;
        if (auto s = row.find("status"); s != row.end() && s->is_string()) fact.status = s->get<std::string>();
        if (auto t = row.find("tier"); t != row.end() && t->is_string()) fact.tier = t->get<std::string>();
        if (auto sig = row.find("signals"); sig != row.end() && sig->is_array()) fact.signals = *sig;
        facts[*id] = std::move(fact);
    }
    return facts;
}

}  // namespace

// The error_code form makes a path that cannot be examined count as absent instead of throwing.
std::optional<fs::path> repo_path(const fs::path& root, std::initializer_list<std::string_view> parts) {
    fs::path file = root;
    for (auto part : parts) file /= fs::path(std::string(part));
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return std::nullopt;
    return file;
}

ClassifierRun load_classifier(const fs::path& root, const RepoTools& tools) {
    ClassifierRun run;
    std::error_code ec;
    // Without the classifier's module there is nothing to run, so the result stays unavailable and
    // no audit file is read.
    if (!fs::is_regular_file(tools.tool_path(repo_tool_calls::SOLO_BUILD_MAP.module), ec)) return run;
    Json evidence = Json::object(), worlddb = Json::object(), overlay = Json::object();
    // Each input has its own guard, so a damaged evidence file still lets the other two reach the
    // classifier. The failed one is passed as an empty map, just like a file that does not exist.
    try {
        if (auto f = repo_path(root, {"audit", EVIDENCE_NEW_SOURCES})) evidence = quests_of(*f);
    } catch (const std::exception&) {
        evidence = Json::object();
    }
    try {
        if (auto f = repo_path(root, {"audit", WORLDDB_FULL})) worlddb = quests_of(*f);
    } catch (const std::exception&) {
        worlddb = Json::object();
    }
    try {
        if (auto f = repo_path(root, {"audit", ZOZEZOD_OVERLAY})) overlay = overlay_of(*f, tools);
    } catch (const std::exception&) {
        overlay = Json::object();
    }
    try {
        Json answer = tools.call(repo_tool_calls::SOLO_BUILD_MAP,
                                 Json{{"ev_quests", std::move(evidence)},
                                      {"overlay", std::move(overlay)},
                                      {"wdb_quests", std::move(worlddb)},
                                      {"catalog", Json::object()}});
        run.facts = facts_of(answer);
        // Set only after facts_of has accepted the answer, so callers can tell an empty result
        // from a failed run.
        run.available = true;
    } catch (const std::exception&) {
        run.facts.clear();
        run.available = false;
    }
    return run;
}

RepoEvidence load_repo_evidence(const fs::path& root, const RepoTools& tools) {
    RepoEvidence out;
    try {
        // Each map is assigned only once its file is fully converted. If the evidence file is
        // damaged, `overlay` is filled while `evidence` and `worlddb` stay empty.
        if (auto f = repo_path(root, {"audit", ZOZEZOD_OVERLAY})) out.overlay = rows_of(overlay_of(*f, tools));
        if (auto f = repo_path(root, {"audit", EVIDENCE_NEW_SOURCES})) out.evidence = rows_of(quests_of(*f));
        if (auto f = repo_path(root, {"audit", WORLDDB_FULL})) out.worlddb = rows_of(quests_of(*f));
    } catch (const std::exception&) {
        // What was loaded before the failure stays; the rest stays empty.
    }
    return out;
}

}  // namespace helmdeck::catalogaudit
