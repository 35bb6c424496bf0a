// The field verification from outside: the QuestieDB reader's maps, the
// verification pass over a workspace, and the coordinate fallback store.

#include "commands.hpp"
#include "helmdeck/coordfallback/coord_fallback.hpp"
#include "helmdeck/corrections/correction_store.hpp"
#include "helmdeck/evidence/location_sync.hpp"
#include "helmdeck/frame/paths.hpp"
#include "helmdeck/gamedata/game_data.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/json/json_writer.hpp"
#include "helmdeck/support/text/utf8.hpp"
#include "helmdeck/verification/evidence/questie_reader.hpp"
#include "helmdeck/verification/verification_pass.hpp"
#include "probe_args.hpp"

namespace probe {

namespace {

using helmdeck::OrderedJson;

// Zone ids become decimal strings because JSON object keys must be text: zone 12 with two pairs
// gives {"12":[[x1,y1],[x2,y2]]}. No zones give an empty object, not null.
OrderedJson spawns_json(const helmdeck::SpawnMap& spawns) {
    OrderedJson out = OrderedJson::object();
    for (const auto& [zone, pairs] : spawns.zones) {
        OrderedJson list = OrderedJson::array();
        for (const helmdeck::SpawnPair& p : pairs) list.push_back(OrderedJson::array({p.x, p.y}));
        out[std::to_string(zone)] = std::move(list);
    }
    return out;
}

// All three keys are written even when a list is empty, so a reader need not test for them.
OrderedJson group_json(const helmdeck::EntityGroup& g) {
    return OrderedJson{{"creatures", g.creatures}, {"objects", g.objects}, {"items", g.items}};
}

template <class T>
OrderedJson opt(const std::optional<T>& v) {
    // An absent value becomes null, which keeps its key in the output and tells "not given" apart
    // from a stored 0 or empty text.
    return v ? OrderedJson(*v) : OrderedJson();
}

// Keys appear in the order of these assignments, since the ordered type keeps insertion order;
// moving a line changes the printed text. Optional scalars go through opt and may be null, while
// lists and groups are written even when empty.
OrderedJson quest_json(const helmdeck::QuestieQuestFacts& q) {
    OrderedJson out = OrderedJson::object();
    out["name"] = opt(q.name);
    out["requiredLevel"] = opt(q.requiredLevel);
    out["questLevel"] = opt(q.questLevel);
    out["requiredRaces"] = opt(q.requiredRaces);
    out["requiredClasses"] = opt(q.requiredClasses);
    out["zoneOrSort"] = opt(q.zoneOrSort);
    out["sourceItemId"] = opt(q.sourceItemId);
    out["preQuestSingle"] = q.preQuestSingle;
    out["exclusiveTo"] = q.exclusiveTo;
    out["startedBy"] = group_json(q.startedBy);
    out["finishedBy"] = group_json(q.finishedBy);
    out["objectives"] = OrderedJson{
        {"creatures", q.objectives.creatures}, {"objects", q.objectives.objects}, {"items", q.objectives.items}};
    out["triggerSpawns"] = spawns_json(q.triggerSpawns);
    out["autoComplete"] = q.autoComplete;
    return out;
}

std::string text_of_file(const Command& cmd) {
    // The repair comes before parsing because names from the file end up in the printed JSON, and
    // dump() throws on text that is not valid UTF-8.
    return helmdeck::utf8::repaired(helmdeck::read_file(cmd.get("FILE"), helmdeck::verification::MAX_SNAPSHOT_FILE_BYTES));
}

helmdeck::Paths paths_of(const Command& cmd) {
    helmdeck::Paths paths = helmdeck::Paths::from_environment().with_workspace(cmd.get("--workspace"));
    if (auto repo = cmd.find("--repo")) paths = paths.with_repo_root(*repo);
    return paths;
}

int questie_quests(const Command& cmd) {
    OrderedJson out = OrderedJson::object();
    // Quest ids turn into text keys, in the order the parser's result is walked.
    for (const auto& [id, q] : helmdeck::parse_questie_full(text_of_file(cmd))) out[std::to_string(id)] = quest_json(q);
    print_line(out.dump());
    return 0;
}

// Works in two steps: the --field words are first turned into a map from field name to kind, then
// the parser reads the file by the --decl value and that map. Each entity gets its name and the
// fields of its row.
int questie_entities(const Command& cmd) {
    std::map<std::string, helmdeck::EntityFieldKind> kinds;
    for (const std::string& field : cmd.all("--field")) {
        const std::size_t eq = field.find('=');
        // The npos test has to come first: npos + 1 wraps to 0, so a word without "=" would
        // otherwise be read whole as a kind. For "spawns=ints" the name is "spawns" and the kind
        // text is "ints".
        const auto kind = eq == std::string::npos ? std::nullopt : helmdeck::entity_field_kind(field.substr(eq + 1));
        if (!kind) throw UsageError("--field: expected NAME=spawns, NAME=ints or NAME=int, got \"" + field + "\"");
        // A name given twice keeps the kind of its last --field.
        kinds[field.substr(0, eq)] = *kind;
    }
    OrderedJson out = OrderedJson::object();
    for (const auto& [id, row] : helmdeck::parse_questie_spawns(text_of_file(cmd), cmd.get("--decl"), kinds)) {
        OrderedJson entity = OrderedJson::object();
        entity["name"] = opt(row.name);
        for (const auto& [field, value] : row.fields) {
            // The value's held type picks its form: a spawn map becomes an object by zone, a list
            // an array, and an optional number a number or null. A new kind of value needs its own
            // branch, since the last std::get throws for any other type.
            if (const auto* s = std::get_if<helmdeck::SpawnMap>(&value)) entity[field] = spawns_json(*s);
            else if (const auto* list = std::get_if<std::vector<std::int64_t>>(&value)) entity[field] = *list;
            else entity[field] = opt(std::get<std::optional<std::int64_t>>(value));
        }
        out[std::to_string(id)] = std::move(entity);
    }
    print_line(out.dump());
    return 0;
}

int verify_run(const Command& cmd) {
    const helmdeck::Paths paths = paths_of(cmd);
    helmdeck::GameData game(cmd.get("--repo"));
    helmdeck::verification::VerificationInputs inputs;
    inputs.game = game.refresh();
    inputs.staging = paths.staging_dir;
    inputs.workspace = paths.workspace;
    // --cache replaces the workspace's own online cache folder for this run.
    inputs.cache_root = cmd.find("--cache").value_or(paths.online_cache.string());
    const helmdeck::verification::VerificationReport r = helmdeck::verification::run(inputs);
    OrderedJson gates = OrderedJson::object();
    for (const auto& [name, score] : r.gates) gates[name] = helmdeck::verification::to_json(score);
    OrderedJson out = OrderedJson::object();
    out["status"] = r.status;
    out["releaseGatePassed"] = r.releaseGatePassed;
    out["gates"] = std::move(gates);
    // The three counts are sizes of lists in the report; the lists themselves are not printed.
    out["denominator"] = r.buckets.eligible.size();
    out["gapQueueSize"] = r.gapQueue.size();
    out["stagedCount"] = r.staged.size();
    print_line(out.dump());
    // A run that completes exits 0 whatever the gates say, so a script has to read
    // releaseGatePassed.
    return 0;
}

int fallback_sync(const Command& cmd) {
    const helmdeck::Paths paths = paths_of(cmd);
    const helmdeck::CorrectionStore store(helmdeck::CorrectionStore::default_path(paths.state_dir));
    // The records are kept in a named vector because sync_to_file takes a pointer to them, which
    // must stay valid through the call.
    const std::vector<helmdeck::QuestCorrection> records = store.records();
    const auto result = helmdeck::coordfallback::sync_to_file(&records, helmdeck::load_sync(paths.staging_dir),
                                                              helmdeck::coordfallback::fallback_path(paths.staging_dir));
    print_line(OrderedJson{{"present", result.present}, {"records", result.records}, {"path", result.path}}.dump());
    return 0;
}

int fallback_optin(const Command& cmd) {
    const helmdeck::Paths paths = paths_of(cmd);
    const auto path = helmdeck::coordfallback::fallback_path(paths.staging_dir);
    helmdeck::coordfallback::FallbackStore store = helmdeck::coordfallback::load(path);
    // A load failure arrives as a field of the store, not as an exception. Stopping here keeps the
    // save below from writing over a file whose records were not read.
    if (store.error) throw helmdeck::HelmdeckError("coord fallback store: " + *store.error);
    const auto qid = cmd.get<std::int64_t>("--qid");
    // opt_in changes store.records in memory and tells whether it did so; --off passes false to
    // withdraw the choice.
    const bool done = helmdeck::coordfallback::opt_in(store.records, qid, cmd.get("--role"), cmd.get("--origin"),
                                                      !cmd.has("--off"));
    // The file is left alone when nothing was done. The printed word carries the outcome, as the
    // exit code is 0 in both cases.
    if (done) helmdeck::coordfallback::save_records(store.records, path);
    print_line(done ? "true" : "false");
    return 0;
}

}  // namespace

int cmd_questie(const Command& cmd) {
    // Any second word but "quests" goes to the entities; at() throws when there is no second word.
    return cmd.path().at(1) == "quests" ? questie_quests(cmd) : questie_entities(cmd);
}

int cmd_verify(const Command& cmd) { return verify_run(cmd); }

int cmd_fallback(const Command& cmd) {
    // Any second word but "sync" is taken as an opt-in, which may write the store, so a new
    // fallback command needs its branch before this choice.
    return cmd.path().at(1) == "sync" ? fallback_sync(cmd) : fallback_optin(cmd);
}

}  // namespace probe
