// hk-probe: the headless services from outside, one small command each.
// Results go to standard output; a failure is one line "TypeName: message" on
// standard error with exit code 1; a result that says "ok": false is printed
// and exits 1 too; a usage error exits 2 with one line naming the problem.
// `hk-probe --help` and `hk-probe COMMAND ... --help` list the commands and
// their options.

#include <cstdio>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <variant>

#include "commands.hpp"
#include "helmdeck/corrections/quest_correction.hpp"
#include "helmdeck/support/command_line.hpp"
#include "probe_args.hpp"
#include "probe_checks.hpp"

namespace {

using helmdeck::cli::Argument;
using helmdeck::cli::CommandForm;

// The variable the program reads for the addon repository stands in for an
// absent --repo.
constexpr const char* REPO_VARIABLE = "WAYLOFT_REPO";

Argument repo_option(const std::string& help, bool required = false) {
    // The empty braces hold the place of the checker, so that the variable's name lands in the
    // field after it. Without them the name would be taken for the checker.
    return {"--repo", help, required, false, {}, REPO_VARIABLE};
}

// A map or quest id option.
Argument id_option(const std::string& name, const std::string& help) {
    // The option is optional and its value has to pass the shared id checker. The questindex
    // search also uses it for --min-level, --max-level and --limit, which are plain numbers, so a
    // change to the checker's range reaches those as well. Required positionals such as QID name
    // the checker themselves.
    return {name, help, false, false, probe::map_or_quest_id()};
}

// This text is the tail of the message for an unknown corrections operation. The pieces join into
// one string without a line break, which keeps the usage error on one line, and each piece but the
// last ends in the space that parts it from the next. It is written by hand, so a change to the
// corrections forms below has to be repeated here.
constexpr const char* CORRECTIONS_USAGE =
    "corrections show --workspace W | corrections apply OP --workspace W [--by NAME] (record on stdin) | "
    "corrections undo --workspace W | corrections resolve QID --workspace W --repo R | corrections validate [--known "
    "1,2,...] [--quest-map N] (record on stdin)";

// These shared arguments are copied into the forms that name them, so one edit here changes the
// help and the rule of all those commands together. The true in third place makes an argument
// required. They are built before main runs, and command_forms is called from main, so they are
// ready when it reads them.
const Argument WORKSPACE{"--workspace", "the workspace folder", true};
// The required variant, for commands that can't work without the repository. Commands that can do
// without it, such as settings show and bugs collect, call repo_option themselves and get an
// optional one with its own help text. Their code asks with find("--repo") and keeps the default
// root when nothing comes back.
const Argument REPO = repo_option("the addon repository root", true);
const Argument PKG{"--pkg", "the package folder (default: the program's)"};
// A switch without a value: it belongs in a form's last list, after the options. Placed among the
// options it would be described as one that takes a value.
const Argument INSTALLED{"--installed", "as an installed build"};
const Argument LANG{"--lang", "display language: en, de or cs"};
// The route commands share this one. share encode writes out its own --route, so a change here
// does not reach it.
const Argument ROUTE{"--route", "the route draft's id", true};
// Used by the casc commands and by maps tiles and maps extract, which read the client's archives.
// The commands that read saved variables take GAME instead, so the two options are not
// interchangeable.
const Argument CLIENT{"--client", "the game client folder", true};
const Argument PRODUCT{"--product", "the product of .build.info (default wow_classic_beta)"};
// Needed by maps tiles and maps extract. maps status does without it, and without a client folder,
// because it looks at a map folder alone.
const Argument MANIFEST{"--manifest", "the tile manifest", true};
const Argument GAME{"--game", "the game folder", true};
// A switch like INSTALLED, so it too goes into a form's last list. casc info and casc read offer
// it.
const Argument EXTRACTION{"--extraction", "also load the index folders the map extraction loads"};

// Every command's form, in the order `--help` lists them.
std::vector<CommandForm> command_forms() {
    // A form is read by position: the command's words, its help, the positionals, a flag, the
    // options with a value, and the switches. Parts at the end may be left out, but an earlier one
    // needs a placeholder: lua parse writes an empty option list to reach its --stats switch. The
    // flag is true for tr and providers parse, whose last positional takes several words. The
    // command code looks arguments up by the names given here, so renaming one means changing both
    // places.
    return {
        {{"json", "canonical"}, "the canonical JSON bytes of the document in FILE", {{"FILE", "a JSON file", true}}},
        {{"settings", "show"},
         "loads the settings as the program does at start, saves them and prints the saved file",
         {},
         false,
         {WORKSPACE, repo_option("the addon repository root")}},
        {{"tr"},
         "the looked-up text of KEY, placeholders filled from NAME=VALUE words",
         {{"KEY", "a catalogue key", true},
          {"NAME=VALUE", "placeholder values (JSON, else text)", false, false,
           probe::keyed([](const std::string& word) { return "tr: expected NAME=VALUE, got \"" + word + "\""; })}},
         true,
         {LANG}},
        {{"lua", "parse"},
         "the parsed Lua data document as JSON",
         {{"FILE", "a Lua data file", true}},
         false,
         {},
         {{"--stats", "print only {\"globals\":N,\"values\":N}"}}},
        {{"gamedata", "summary"}, "the sizes of the repository's tables", {}, false, {REPO}},
        {{"gamedata", "quests"}, "every catalogue quest, ascending by id", {}, false, {REPO}},
        {{"profile", "add"},
         "stores a new personal profile and prints it",
         {},
         false,
         {WORKSPACE,
          {"--name", "the profile's name", true},
          {"--race", "race token, e.g. HUMAN", true},
          {"--class", "class token, e.g. PRIEST", true},
          {"--start", "first level", true},
          {"--end", "last level", true},
          {"--playstyle", "SOLO (default) or GROUP"}}},
        {{"route", "new"},
         "stores a new route draft of the profile and prints it",
         {},
         false,
         {WORKSPACE,
          {"--profile", "the profile's id", true},
          {"--name", "the route's name", true},
          {"--quests", "quest ids joined by commas"}}},
        {{"route", "compile"}, "the wire rows and CustomRoutes.lua of a stored draft", {}, false, {WORKSPACE, REPO, ROUTE}},
        {{"route", "validate"},
         "the validation result record of a stored draft (exit 1 when not ok)",
         {},
         false,
         {WORKSPACE, REPO, ROUTE}},
        {{"route", "export"},
         "installs the draft into an AddOns folder or writes it as a ZIP",
         {},
         false,
         {WORKSPACE,
          REPO,
          ROUTE,
          {"--addons", "the AddOns folder to install into"},
          {"--zip", "the ZIP file to write"},
          {"--proc-root", "the process folder the game-running check reads (default /proc)"}}},
        {{"share", "encode"},
         "the share code of a stored draft",
         {},
         false,
         {WORKSPACE, {"--route", "the route draft's id", true}, {"--author", "the author's name"}}},
        {{"share", "decode"}, "the payload of a share code or share file on standard input, as canonical JSON"},
        {{"coverage", "build"},
         "builds the official coverage index (or reads its cache) and prints its sizes (exit 1 when not ok)",
         {},
         false,
         {WORKSPACE, repo_option("the addon repository root (for its bundle)"), {"--bundle", "the route bundle"}}},
        {{"corrections", "show"}, "the correction store's document", {}, false, {WORKSPACE, PKG}, {INSTALLED}},
        {{"corrections", "apply"},
         "applies OP to the record on standard input and prints it as stored",
         {{"OP", "SAVE_DRAFT, APPROVE, REJECT or NEEDS_EVIDENCE", true, false,
           probe::one_of({helmdeck::correction::OPS.begin(), helmdeck::correction::OPS.end()},
                         [](const std::string& op) {
                             // The refused word comes first and the usage follows, so "corrections
                             // apply DELETE" answers "unknown operation DELETE; corrections show
                             // --workspace W | ..." on one line. The accepted words are taken from
                             // OPS, so an operation added there is accepted without a change here,
                             // but the help text above names the operations by hand and has to be
                             // extended.
                             return "unknown operation " + op + "; " + CORRECTIONS_USAGE;
                         })}},
         false,
         {WORKSPACE, PKG, {"--by", "the writer (default user)"}},
         {INSTALLED}},
        {{"corrections", "undo"}, "undoes the newest revision and prints it", {}, false, {WORKSPACE, PKG}, {INSTALLED}},
        {{"corrections", "resolve"},
         "the quest's effective endpoints",
         {{"QID", "a quest id", true, false, probe::map_or_quest_id()}},
         false,
         {WORKSPACE, REPO, PKG},
         {INSTALLED}},
        {{"corrections", "validate"},
         "the validation codes of the record on standard input (exit 1 when not ok)",
         {},
         false,
         {{"--known", "known quest ids joined by commas", false, false, probe::map_or_quest_ids()},
          id_option("--quest-map", "the quest's own map id")}},
        {{"maps", "find"},
         "the artwork of a uiMap id as the map pages see it",
         {{"ID", "a uiMap id", true, false, probe::map_or_quest_id()}},
         false,
         {WORKSPACE, PKG, LANG},
         {INSTALLED}},
        {{"maps", "coverage"},
         "writes the map coverage report and prints it",
         {},
         false,
         {WORKSPACE, REPO, PKG, LANG},
         {INSTALLED}},
        {{"questindex", "search"},
         "the rows of a quest index search",
         {},
         false,
         {WORKSPACE,
          REPO,
          PKG,
          {"--baseline", "the baseline catalogue (default: the workspace's)"},
          {"--pass", "a candidate pass result to overlay"},
          {"--text", "name text or quest id"},
          {"--zone", "zone name text"},
          {"--faction", "Alliance or Horde"},
          {"--class", "class token"},
          id_option("--min-level", "lowest quest level"),
          id_option("--max-level", "highest quest level"),
          {"--source", "baseline, candidate, review or blocked"},
          {"--endpoint", "endpoint status"},
          {"--race", "eligible race token"},
          {"--eligible-class", "eligible class token"},
          id_option("--limit", "most rows")},
         {INSTALLED}},
        {{"casc", "info"},
         "the archive storage's product, build, build key and index folders in load order",
         {},
         false,
         {CLIENT, PRODUCT},
         {EXTRACTION}},
        {{"casc", "root"}, "every file data id of the root manifest with its content key", {}, false, {CLIENT, PRODUCT}},
        {{"casc", "ekeys"},
         "the content key's encoding keys in the encoding file's order",
         {},
         false,
         {CLIENT, PRODUCT, {"--ckey", "a content key in hex", true}}},
        {{"casc", "read"},
         "the decoded bytes of a file data id on standard output",
         {},
         false,
         {CLIENT, PRODUCT, {"--fdid", "a file data id", true, false, probe::file_data_id()}},
         {{"--first-held", "read the first encoding key the storage holds"}, EXTRACTION}},
        {{"casc", "vfs"}, "the virtual file system's paths with their key prefixes", {}, false, {CLIENT, PRODUCT}},
        {{"blp", "decode"}, "width, height and the SHA-256 of the decoded RGBA bytes", {{"FILE", "a BLP2 file", true}}},
        {{"maps", "tiles"},
         "each manifest tile as local, absent or unresolved",
         {},
         false,
         {CLIENT, PRODUCT, MANIFEST}},
        {{"maps", "extract"},
         "extracts every zone into DEST and prints the log lines and the extraction status",
         {},
         false,
         {CLIENT, PRODUCT, MANIFEST, {"--dest", "the folder to write", true}}},
        {{"maps", "status"}, "the extraction status of a map folder", {}, false, {{"--dest", "a map folder", true}}},
        {{"datasync", "check"},
         "the release check of the data-sync service over the workspace",
         {},
         false,
         {WORKSPACE,
          {"--set", "a setting as KEY=VALUE", false, true, probe::name_value()},
          {"--trusted-key", "a trusted key as ID=HEX", false, true, probe::name_value()},
          {"--dev-key", "a development key as ID=HEX", false, true, probe::name_value()},
          {"--known-maps", "known uiMap ids joined by commas", false, false, probe::whole_numbers()}}},
        {{"datasync", "install"},
         "the check, then the install of its release into the AddOns folder by the writer identity",
         {},
         false,
         {WORKSPACE,
          {"--addons", "the AddOns folder", true},
          {"--set", "a setting as KEY=VALUE", false, true, probe::name_value()},
          {"--trusted-key", "a trusted key as ID=HEX", false, true, probe::name_value()},
          {"--dev-key", "a development key as ID=HEX", false, true, probe::name_value()},
          {"--known-maps", "known uiMap ids joined by commas", false, false, probe::whole_numbers()}}},
        {{"datasync", "rollback"},
         "restores the latest backup of the data-sync pack in the AddOns folder",
         {},
         false,
         {WORKSPACE, {"--addons", "the AddOns folder", true}}},
        {{"datasync", "status"},
         "the update service's status with the whole journal and the installed release copy",
         {},
         false,
         {WORKSPACE}},
        {{"providers", "add"},
         "adds a custom provider from the provider description on standard input and prints it",
         {},
         false,
         {WORKSPACE, {"--id", "the provider's id", true}}},
        {{"providers", "parse"},
         "the records a provider parser reads from the files",
         {{"PARSER", "questiedb, everythingquests, generic_records, markers or builds", true, false,
           probe::one_of({"questiedb", "everythingquests", "generic_records", "markers", "builds"},
                         [](const std::string&) {
                             // The refused word is ignored and the message lists the choices
                             // instead. The five names stand in three places, the help, the
                             // accepted list and this message, so a new parser has to be added to
                             // all three; the accepted list alone decides what gets through.
                             return "parsers: questiedb, everythingquests, generic_records, markers, builds";
                         })},
          {"KEY=FILE", "the provider's files by key", true, false,
           probe::keyed([](const std::string&) { return "providers parse PARSER KEY=FILE..."; })}},
         true},
        {{"providers", "status"},
         "one row per provider: its state and newest local snapshot",
         {},
         false,
         {WORKSPACE, {"--seed", "the provider seed folder (default: the program's)"}}},
        {{"providers", "seed"},
         "copies the seed of every provider without a snapshot; prints the seeded ids",
         {},
         false,
         {WORKSPACE, {"--seed", "the provider seed folder", true}}},
        {{"providers", "import"},
         "imports the files of DIR as a local snapshot; prints the import result",
         {{"DIR", "the folder to import", true}},
         false,
         {WORKSPACE}},
        {{"eq", "pin"},
         "the decoded EverythingQuests pin of VALUE (read as a turn-in unless --no-shift)",
         {{"VALUE", "the packed decimal value", true}},
         false,
         {},
         {{"--no-shift", "read it as a pickup: no dungeon-entrance shift"}}},
        {{"eq", "gate"}, "the decoded EverythingQuests gate of VALUE", {{"VALUE", "the packed decimal value", true}}},
        {{"eq", "load"}, "the decoded EverythingQuests snapshot folder DIR", {{"DIR", "a snapshot folder", true}}},
        {{"candidates", "build"},
         "the candidate engine over the workspace's provider data, the baseline and the shipped endpoints",
         {},
         false,
         {WORKSPACE, REPO, {"--routed", "routed quest ids, separated by commas"}}},
        {{"tooltip", "fetch"},
         "one request to the quest site's tooltip service: the payload and its fields, or the reason",
         {{"QID", "the quest id", true, false, probe::map_or_quest_id()}},
         false,
         {{"--base", "the service's origin instead (https://host:port)", false, false, probe::https_address()},
          {"--ca", "trust only the certificates of this PEM file"},
          {"--timeout", "seconds to connect and without a byte, 1 to 600 (default 20)", false, false,
           probe::seconds_up_to_600()}}},
        {{"prepare", "run"},
         "the candidate pass as the program runs it, and its summary",
         {},
         false,
         {WORKSPACE,
          REPO,
          {"--tooltip-base", "the tooltip service's origin instead (https://host:port)", false, false,
           probe::https_address()},
          {"--ca", "trust only the certificates of this PEM file"},
          {"--tooltip-sleep", "seconds of pause after each tooltip request, 0 to 600 (default 0.35)", false, false,
           probe::seconds_up_to_600()}},
         {{"--no-artifacts", "write no staged artefacts"},
          {"--fetch-tooltips", "ask the tooltip service for review quests without a cache entry"}}},
        {{"discovery", "state"},
         "the discovery journal's offline state",
         {},
         false,
         {WORKSPACE, {"--now", "the time to judge the throttle at (ISO 8601)"}}},
        {{"discovery", "stats"},
         "the merged review counts: stored pass summary, corrections, installed shared database",
         {},
         false,
         {WORKSPACE}},
        {{"online", "summary"}, "the summary of the last online check's report", {}, false, {WORKSPACE}},
        {{"online", "rows"}, "the result rows of the last online check's report", {}, false, {WORKSPACE}},
        {{"wow", "import"},
         "one snapshot or failure record per character saved-variables file of the game folder",
         {},
         false,
         {GAME, {"--flavor", "one flavour folder to scan instead"}}},
        {{"locations", "sync"},
         "the quest location sync of the game folder's newest evidence file into the workspace's staging folder",
         {},
         false,
         {GAME,
          WORKSPACE,
          repo_option("the addon repository root (its zone table)"),
          {"--sv", "the saved-variables file to read"}}},
        {{"bugs", "collect"},
         "the bug collection of the game folder's newest evidence file into the workspace's review folder",
         {},
         false,
         {GAME, WORKSPACE, repo_option("the addon repository root"), {"--sv", "the saved-variables file to read"}}},
        {{"observe", "build"},
         "the community observation payload of one candidate record",
         {},
         false,
         {{"--candidate", "the candidate record (JSON)", true},
          {"--build", "the client build", false, false, probe::client_build()},
          {"--shas", "the source revisions (a JSON object provider -> revision)"},
          {"--utc", "the observation time (ISO 8601)"}}},
        {{"observe", "submit"},
         "exports one candidate's observation into the workspace's community outbox: the receipt",
         {},
         false,
         {WORKSPACE,
          {"--candidate", "the candidate record (JSON)", true},
          {"--now", "the export time (ISO 8601)"},
          {"--build", "the client build", false, false, probe::client_build()},
          {"--shas", "the source revisions (a JSON object provider -> revision)"}},
         {{"--optin", "the player opted in"}}},
        {{"review", "rows"},
         "the Review New Quests rows of the workspace's staged files and corrections",
         {},
         false,
         {WORKSPACE, repo_option("the addon repository root")}},
        {{"online", "check"},
         "the online provider check over the workspace",
         {},
         false,
         {WORKSPACE,
          {"--baseline", "the baseline catalogue"},
          {"--api", "the metadata service's https address", false, false, probe::https_address()},
          {"--raw", "the raw-file host's https address", false, false, probe::https_address()},
          {"--ca", "a test certificate to trust"},
          {"--retry-wait", "seconds between retries, 0 to 600", false, false, probe::seconds_up_to_600()}}},
    };
}

using Group = std::function<int(const probe::Command&)>;

// The key is the first word of a command; the group function picks the subcommand from the second.
// Each first word used in command_forms has an entry here, and a new group needs both: with a form
// but no entry, the command parses and then fails at the lookup with exit code 1. All maps forms
// enter through cmd_maps, so cmd_maps_client has no key of its own.
const std::map<std::string, Group>& groups() {
    // Built on the first call and kept until the program ends, which is why a reference to it can
    // be returned. Being const, it has no operator[], so a lookup can't add an empty entry by
    // mistake.
    static const std::map<std::string, Group> table{
        {"json", probe::cmd_json},         {"settings", probe::cmd_settings},
        {"tr", probe::cmd_tr},             {"lua", probe::cmd_lua},
        {"gamedata", probe::cmd_gamedata}, {"profile", probe::cmd_profile},
        {"route", probe::cmd_route},       {"share", probe::cmd_share},
        {"coverage", probe::cmd_coverage}, {"corrections", probe::cmd_corrections},
        {"maps", probe::cmd_maps},         {"questindex", probe::cmd_questindex},
        {"providers", probe::cmd_providers}, {"online", probe::cmd_online},
        {"datasync", probe::cmd_datasync},
        {"casc", probe::cmd_casc},         {"blp", probe::cmd_blp},
        {"wow", probe::cmd_wow},           {"locations", probe::cmd_locations},
        {"bugs", probe::cmd_bugs},         {"observe", probe::cmd_observe},
        {"review", probe::cmd_review},
        {"eq", probe::cmd_eq},             {"candidates", probe::cmd_candidates},
        {"tooltip", probe::cmd_tooltip},   {"discovery", probe::cmd_discovery},
        {"prepare", probe::cmd_prepare},
    };
    return table;
}

}  // namespace

// Control runs in three steps: the parser checks the words against the forms, the first word
// selects a group function, and that function prints its result and returns the exit code.
// Exceptions are the way for a group to fail without a result, and the handlers below turn them
// into a line on standard error and a code.
int main(int argc, char** argv) {
    const std::vector<CommandForm> forms = command_forms();
    // The checkers attached to the arguments belong to this step, so a group receives values that
    // have already passed them. Rules that involve several options, or that an argument's checker
    // does not cover, are left to the groups, which throw UsageError.
    const auto parsed = helmdeck::cli::parse_command("hk-probe", "hk-probe: the headless services from outside", forms,
                                                     argc, argv, std::cout, std::cerr);
    // A number in place of a command means the run is already over, as after --help or a usage
    // error, and it is the exit code. The parser was given both output streams, so nothing is
    // printed here.
    if (const int* code = std::get_if<int>(&parsed)) return *code;
    // The reference points into parsed, which lives until main returns. The number has been ruled
    // out above, so the command is the alternative that remains.
    const helmdeck::cli::ParsedCommand& command = std::get<helmdeck::cli::ParsedCommand>(parsed);
    try {
        // For "discovery stats --workspace W" the path is "discovery", "stats": the first word
        // finds cmd_discovery, which reads the second and runs discovery_stats. The number
        // returned becomes the exit code unchanged. The lookup lies inside the try block, so a
        // missing group is reported like any other failure.
        return groups().at(command.path().front())(command);
    } catch (const probe::UsageError& e) {
        // This handler has to stay before the general one, since the first that matches wins and a
        // usage error caught below would exit 1. "discovery state --workspace W --now yesterday"
        // passes the parser, is refused by the group and ends here with the program's name before
        // the message and exit code 2.
        std::fprintf(stderr, "hk-probe: %s\n", e.what());
        return 2;
    } catch (const std::exception& e) {
        // The line names the exception's type as well as its message, unlike the usage errors
        // above, so a script can tell failures apart by the first word.
        const std::string line = helmdeck::describe_exception(e);
        // The text goes in as an argument and not as the format, because a message can quote a
        // file name or input holding a percent sign, which fprintf would otherwise take for a
        // conversion.
        std::fprintf(stderr, "%s\n", line.c_str());
        // A group can return 1 by itself too: bugs collect prints its result and does so when that
        // result carries an error. The code alone therefore does not say whether there is a result
        // on standard output; a line on standard error marks the failures caught here.
        return 1;
    }
}
