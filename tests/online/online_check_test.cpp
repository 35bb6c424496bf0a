// The online check against the loopback HTTPS server, which plays the
// repository metadata service and the raw-file host from the files that
// `fixturegen providers --layout raw` writes.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "helmdeck/frame/translation.hpp"
#include "helmdeck/online/online_check.hpp"
#include "helmdeck/online/provider_registry.hpp"
#include "helmdeck/questcache/quest_cache_errors.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helpers/https_server.hpp"
#include "helpers/probe_runner.hpp"
#include "helpers/scratch_dir.hpp"

namespace fs = std::filesystem;
using helmdeck::OrderedJson;

namespace {

// Every regular file below `root` with its bytes, by relative path.
std::map<std::string, std::string> tree(const fs::path& root) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    // A missing folder gives an empty map instead of an exception, so a cache folder that was
    // never made compares as empty.
    if (!fs::exists(root, ec)) return out;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file()) out[fs::relative(entry.path(), root).string()] = helmdeck::read_file(entry.path());
    return out;
}

std::vector<std::string> folders(const fs::path& root) {
    std::vector<std::string> out;
    std::error_code ec;
    // With the error code passed to both the constructor and increment, a missing or unreadable
    // root ends the loop without an exception. The order of directory entries is unspecified,
    // hence the sort below.
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_directory()) out.push_back(it->path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Gives each test its own generated repository, served provider files, HTTPS server and client;
// the workspace is left for the check to fill. The manifest printed by the generator is the
// reference for shas, snapshot names and stored file names.
class OnlineCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The repository comes first because the provider files are generated from it. A failed
        // ASSERT in SetUp also keeps the test body from running.
        ASSERT_TRUE(run_program("fixturegen", {"repo", (scratch / "repo").string()}).ok());
        const auto generated =
            run_program("fixturegen", {"providers", served.string(), "--repo", (scratch / "repo").string(), "--layout", "raw"});
        ASSERT_TRUE(generated.ok()) << generated.err;
        manifest = OrderedJson::parse(generated.out);
        server = std::make_unique<LoopbackHttpsServer>(scratch / "server", nlohmann::json::object(), served);
        client = std::make_unique<helmdeck::HttpsClient>(server->trust_anchor());
    }

    // Both bases name the same server, so commit requests and raw files share one log and one
    // script. The sleep hook notes the wait and returns at once, which keeps tests with retries
    // fast and lets them compare the waits. The result holds a bare client pointer and captures
    // this, so it must not outlive the fixture.
    helmdeck::OnlineCheckOptions options() {
        helmdeck::OnlineCheckOptions o;
        o.folders = helmdeck::OnlineFolders::of_workspace(workspace);
        o.fetch.client = client.get();
        o.fetch.api_base = server->origin();
        o.fetch.raw_base = server->origin();
        o.fetch.sleep = [this](std::chrono::milliseconds wait) { waits.push_back(wait); };
        return o;
    }

    // Runs one check on the shared workspace, so a second call finds what the first one stored.
    // Without a list the progress lines are dropped.
    OrderedJson check(std::vector<std::string>* progress = nullptr) {
        return helmdeck::run_online_check(options(), baseline(), [&](const std::string& line) {
            if (progress) progress->push_back(line);
        });
    }

    fs::path baseline() const { return scratch / "repo/DB/zozezod/quest.lua"; }
    std::string commits_path(const std::string& provider) const {
        // The path with its query, as the server logs it. In a const method this is the const
        // operator[] of the JSON library, which is undefined for a missing key, so pass only ids
        // that the generator listed.
        return "/repos/" + manifest["providers"][provider]["repo"].get<std::string>() + "/commits?per_page=1";
    }

    // Declared first because served and workspace are initialised from it, and destroyed last,
    // after the client and the server that use its files.
    ScratchDir scratch;
    fs::path served = scratch / "served";
    fs::path workspace = scratch / "ws";
    OrderedJson manifest;
    std::unique_ptr<LoopbackHttpsServer> server;
    std::unique_ptr<helmdeck::HttpsClient> client;
    // The waits asked for between tries, in order and across all providers; a test that wants only
    // the later ones has to clear the list first.
    std::vector<std::chrono::milliseconds> waits;
};

}  // namespace

TEST_F(OnlineCheckTest, FirstCheckStoresTheServedBytesAndASecondOneOnlyAsksForCommits) {
    std::vector<std::string> progress;
    const OrderedJson result = check(&progress);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), "Nahrávám základní Wayloft databázi (quest.lua)...");
    EXPECT_EQ(progress.back(), "Hotovo. Zdroje s daty: 3/4; nepodporovaný formát: 1.");
    EXPECT_EQ(result["providerStatus"]["usable"],
              OrderedJson::parse(R"(["everythingquests", "questiedb_zozezod", "zozezod_quest_markers"])"));
    EXPECT_EQ(result["providerStatus"]["unsupported"], OrderedJson::parse(R"(["wowforever_builds"])"));
    EXPECT_EQ(result["errors"], OrderedJson::array());
    EXPECT_EQ(result["newToBaselineTotal"].get<int>() > 0, true);

    for (const auto& [id, p] : manifest["providers"].items()) {
        const auto& entry = result["providers"][id];
        // With no stored manifest yet, a provider counts as changed and has no previous sha.
        EXPECT_TRUE(entry["changedSinceLastUpdate"].get<bool>()) << id;
        EXPECT_TRUE(entry["previousSHA"].is_null()) << id;
        EXPECT_EQ(entry["sha"], p["sha"]) << id;
        EXPECT_EQ(entry["upstreamDate"], "2026-12-01T10:00:00Z");
        const fs::path snapshot = workspace / "online_cache" / id / p["snapshot"].get<std::string>();
        for (const auto& [key, name] : p["files"].items()) {
            const auto stored = helmdeck::try_read_file(snapshot / name.get<std::string>());
            // Stops before the optional is dereferenced below.
            ASSERT_TRUE(stored.has_value()) << id << " " << key;
            EXPECT_EQ(entry["fileHashes"][name.get<std::string>()], helmdeck::sha256_text(*stored));
        }
        // The list has exactly one entry, so a part folder left behind would fail here too.
        EXPECT_EQ(folders(workspace / "online_cache" / id), std::vector<std::string>{p["snapshot"].get<std::string>()});
    }
    // The stored files equal the served ones, byte for byte.
    for (const auto& provider : helmdeck::builtin_providers()) {
        // The built-in table knows the upstream path of a key and the manifest knows its stored
        // name; joined by the key, they pair each served file with its copy.
        const auto& p = manifest["providers"][provider.id];
        for (const auto& [key, path] : provider.files)
            EXPECT_EQ(helmdeck::read_file(workspace / "online_cache" / provider.id / p["snapshot"].get<std::string>() /
                                          p["files"][key].get<std::string>()),
                      helmdeck::read_file(served / *provider.repo / p["sha"].get<std::string>() / path));
    }
    for (const auto& r : server->requests()) EXPECT_EQ(r.headers.value("User-Agent", ""), "Wayloft-Tarnvale/1.0");

    const OrderedJson candidate = OrderedJson::parse(helmdeck::read_file(workspace / "reports/online_candidate.json"));
    EXPECT_EQ(candidate["kind"], "ONLINE_QUEST_DB_CANDIDATE");
    EXPECT_EQ(candidate["baseline"]["records"], result["baselineRecords"]);
    EXPECT_EQ(candidate["baseline"]["sha256"], helmdeck::sha256_text(helmdeck::read_file(baseline())));
    EXPECT_EQ(candidate["comparison"], result["comparison"]);
    const OrderedJson stored_manifest = OrderedJson::parse(helmdeck::read_file(workspace / "state/online_manifest.json"));
    // The two times have to be equal, so one run must write a single time to both files.
    EXPECT_EQ(stored_manifest["questiedb_zozezod"]["checkedAt"], candidate["generatedAt"]);
    EXPECT_EQ(stored_manifest.size(), 4u);
    EXPECT_EQ(OrderedJson::parse(helmdeck::read_file(workspace / "reports/online_status.json")), result);

    // Same commits again: nothing but the four commit requests.
    server->clear_log();
    // Names and bytes of the cache before the second check, which must leave both as they are.
    const auto before = tree(workspace / "online_cache");
    const OrderedJson again = check();
    std::vector<std::string> expected_paths;
    // The order counts as well: one request for each provider, in the order of the built-in table.
    for (const auto& provider : helmdeck::builtin_providers()) expected_paths.push_back(commits_path(provider.id));
    EXPECT_EQ(server->request_paths(), expected_paths);
    EXPECT_EQ(tree(workspace / "online_cache"), before);
    for (const auto& provider : helmdeck::builtin_providers()) {
        const auto& entry = again["providers"][provider.id];
        EXPECT_FALSE(entry["changedSinceLastUpdate"].get<bool>());
        EXPECT_EQ(entry["previousSHA"], entry["sha"]);
        // The entry still lists every file of the revision, though this run took them from the
        // cache.
        EXPECT_EQ(entry["downloadedFiles"].size(), provider.files.size());
    }
}

// Czech is the command line's own language; a window hands its translator,
// and every progress line is then in its language.
TEST_F(OnlineCheckTest, ProgressTextsAreInTheTranslatorsLanguage) {
    struct Case {
        const char* lang;
        const char* first;
        const char* last;
    };
    const Case cases[] = {
        {"en", "Loading the Wayloft baseline database (quest.lua)...", "Done. Sources with data: 3/4; unsupported format: 1."},
        {"de", "Lade die Wayloft-Grunddatenbank (quest.lua)...", "Fertig. Quellen mit Daten: 3/4; nicht unterstütztes Format: 1."},
    };
    for (const Case& c : cases) {
        // The options hold only a pointer to the translator, so both live in the loop body and the
        // translator is declared first.
        const helmdeck::Translator tr(c.lang);
        helmdeck::OnlineCheckOptions o = options();
        o.translator = &tr;
        std::vector<std::string> progress;
        // Both languages run on the same workspace, so the second run meets unchanged revisions
        // and still ends with the same counts.
        helmdeck::run_online_check(o, baseline(), [&](const std::string& line) { progress.push_back(line); });
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.front(), c.first);
        EXPECT_EQ(progress.back(), c.last);
        // The first and last line alone would not reveal Czech text in between, so every line is
        // searched for a few Czech words.
        for (const std::string& line : progress)
            for (const char* czech : {"Kontroluji", "Stahuji", "Načítám", "questů", "Hotovo"})
                EXPECT_EQ(line.find(czech), std::string::npos) << c.lang << ": " << line;
    }
}

TEST_F(OnlineCheckTest, WithoutTheServerEveryProviderFailsAfterThreeTriesAndKeepsItsLastRevision) {
    // Fills the manifest and the cache, which the failing run below has to leave alone.
    check();
    const std::string manifest_before = helmdeck::read_file(workspace / "state/online_manifest.json");
    const auto cache_before = tree(workspace / "online_cache");
    const std::string api = server->origin();
    // The server object stays, so options() still gives its address, but nothing answers there:
    // each try ends in a connection error and not in an HTTP status.
    server->stop();
    waits.clear();
    std::vector<std::string> progress;
    const OrderedJson result = check(&progress);
    EXPECT_EQ(result["usableProviders"], 0);
    EXPECT_EQ(result["failedProviders"], 4);
    EXPECT_EQ(progress.back(), "Hotovo. Zdroje s daty: 0/4; chyby: 4.");
    ASSERT_EQ(result["errors"].size(), 4u);
    for (const auto& provider : helmdeck::builtin_providers()) {
        const std::string error = result["providers"][provider.id]["error"];
        const std::string prefix = "ConnectionError: GET " + api + commits_path(provider.id) + " failed after 3 tries: ";
        // Only the start is compared, because the rest is the reason for the failed connection,
        // whose wording can differ between systems.
        EXPECT_EQ(error.substr(0, prefix.size()), prefix) << error;
        // The entry of a failed provider does not repeat the old sha; the last good revision stays
        // in the manifest file, which is compared below.
        EXPECT_FALSE(result["providers"][provider.id].contains("sha"));
    }
    // Three tries have two waits between them, 1500 and then 3000 milliseconds, and none after the
    // last try. Four providers in a row make eight waits.
    const std::vector<std::chrono::milliseconds> per_provider = {std::chrono::milliseconds(1500), std::chrono::milliseconds(3000)};
    std::vector<std::chrono::milliseconds> expected_waits;
    for (int i = 0; i < 4; ++i) expected_waits.insert(expected_waits.end(), per_provider.begin(), per_provider.end());
    EXPECT_EQ(waits, expected_waits);
    EXPECT_EQ(helmdeck::read_file(workspace / "state/online_manifest.json"), manifest_before);
    EXPECT_EQ(tree(workspace / "online_cache"), cache_before);
    // Both reports are written even when every provider fails; the candidate then holds an empty
    // comparison.
    EXPECT_EQ(OrderedJson::parse(helmdeck::read_file(workspace / "reports/online_status.json"))["usableProviders"], 0);
    const OrderedJson candidate = OrderedJson::parse(helmdeck::read_file(workspace / "reports/online_candidate.json"));
    EXPECT_EQ(candidate["comparison"], OrderedJson::object());
}

TEST_F(OnlineCheckTest, FailingAnswersAreTriedThreeTimesWhileAnAddressSourceStillWorks) {
    // The two custom addresses get an answer of their own, and other paths fall to the default, so
    // each commit request of the built-in providers meets a 500.
    server->set_script({{"routes",
                         {{"/custom/one.lua", {{"body", "[7] = { name = \"Seven\", questLevel = 3 }"}}},
                          {"/custom/two.lua?x=1", {{"body", "-- second"}}}}},
                        {"default", {{"status", 500}, {"body", "down"}}}});
    // Writes into the state folder that the check reads afterwards, so the source has to be added
    // before check() runs. Its id gets a prefix there: "addr" turns up in the result as
    // custom_addr.
    helmdeck::ProviderRegistry(workspace / "state")
        .add_custom_provider("addr", OrderedJson{{"title", "Address Source"},
                                                 {"parser", "generic_records"},
                                                 {"trusted", true},
                                                 {"urls",
                                                  {{"zeta", server->url("/custom/one.lua")},
                                                   {"alpha", server->url("/custom/two.lua?x=1")}}}});
    const OrderedJson result = check();
    EXPECT_EQ(result["providerStatus"]["usable"], OrderedJson::parse(R"(["custom_addr"])"));
    EXPECT_EQ(result["failedProviders"], 4);
    std::map<std::string, int> tries;
    for (const auto& path : server->request_paths()) ++tries[path];
    // A status of 500 is tried again just as a lost connection is.
    for (const auto& provider : helmdeck::builtin_providers()) EXPECT_EQ(tries[commits_path(provider.id)], 3);
    EXPECT_NE(result["errors"][0].get<std::string>().find("HTTP status 500"), std::string::npos);

    // The content id: SHA-256 over the bodies in ascending key order, joined by a line feed.
    const std::string id = helmdeck::sha256_text("-- second\n[7] = { name = \"Seven\", questLevel = 3 }").substr(0, 12);
    const auto& entry = result["providers"]["custom_addr"];
    // The key alpha comes before zeta, so the body "-- second" leads although its address was
    // given last. The first 12 hex digits of the hash serve as the sha and as the folder name.
    EXPECT_EQ(entry["sha"], id);
    // A source made of plain addresses has no commit behind it, so there is neither a date nor a
    // repository to report.
    EXPECT_TRUE(entry["upstreamDate"].is_null());
    EXPECT_TRUE(entry["repo"].is_null());
    EXPECT_EQ(entry["parsedQuestRecords"], 1);
    EXPECT_EQ(helmdeck::read_file(workspace / "online_cache/custom_addr" / id / "one.lua"),
              "[7] = { name = \"Seven\", questLevel = 3 }");
    EXPECT_EQ(result["comparison"]["custom_addr"]["names"]["7"], "Seven");
}

TEST_F(OnlineCheckTest, ARefusedOrMissingBaselineWritesNothing) {
    ScratchDir small;
    std::string text = "questCatalog = {\n";
    // The rows are well formed, so the refusal can only be about their number.
    for (int i = 1; i <= 3999; ++i) text += "  [" + std::to_string(i) + "] = { name = \"Q\", questLevel = 1 },\n";
    const fs::path too_small = small.write("quest.lua", text + "}\n");
    // A revision already in the cache, to show that a refused baseline leaves it untouched.
    small.write("ws/online_cache/questiedb_zozezod/aaaaaaaaaaaa/zozezodQuestDB.lua", "kept");
    auto o = options();
    // Only the folders change; client and server stay the same, so the request log still tells
    // whether the network was used.
    o.folders = helmdeck::OnlineFolders::of_workspace(small / "ws");
    const auto cache_before = tree(small / "ws/online_cache");
    try {
        helmdeck::run_online_check(o, too_small);
        FAIL() << "a 3999-row baseline was accepted";
    } catch (const helmdeck::GateError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("BASELINE_CATALOG_TOO_SMALL: ", 0), 0u) << e.what();
    }
    // A missing file has its own error type and stops the run just as early; the checks below hold
    // for both attempts.
    EXPECT_THROW(helmdeck::run_online_check(o, small / "missing.lua"), helmdeck::FileNotFoundError);
    EXPECT_FALSE(fs::exists(small / "ws/reports"));
    EXPECT_EQ(tree(small / "ws/online_cache"), cache_before);
    EXPECT_FALSE(fs::exists(small / "ws/state/online_manifest.json"));
    EXPECT_TRUE(server->requests().empty());

    // The same through the separate program.
    helmdeck::SystemProcessRunner runner;
    helmdeck::ProcessRequest request;
    request.program = bin_program("online_sources");
    request.args = {too_small.string()};
    // The program gets only the baseline as an argument and learns the workspace from the
    // environment.
    request.env_set = {{"HELMDECK_WORKSPACE", (small / "ws").string()}};
    const auto run = runner.run(request);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err.rfind("GateError: BASELINE_CATALOG_TOO_SMALL: ", 0), 0u) << run.err;
    // A refusal is exit code 1 and a single line on standard error: type, code and message.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
    EXPECT_FALSE(fs::exists(small / "ws/reports"));
    EXPECT_EQ(tree(small / "ws/online_cache"), cache_before);
}

TEST_F(OnlineCheckTest, HostileAnswersFailTheirProviderAndWriteNothingElsewhere) {
    // Entries are taken by position below: 1 is everythingquests, 2 the markers, 3 the builds. A
    // new order in the built-in table would attach the routes to the wrong providers.
    const auto& table = helmdeck::builtin_providers();
    const auto sha_of = [&](const std::string& id) { return manifest["providers"][id]["sha"].get<std::string>(); };
    // Raw files are served as repository, sha and path, so the route has to use the sha that the
    // provider's commit answer gives.
    const auto raw = [&](const std::string& id, const std::string& path) {
        return "/" + manifest["providers"][id]["repo"].get<std::string>() + "/" + sha_of(id) + "/" + path;
    };
    nlohmann::json routes = nlohmann::json::object();
    // questiedb: a commit sha that is a path.
    routes[commits_path("questiedb_zozezod")] = {{"body", R"([{"sha": "../../x", "commit": {}}])"}};
    // everythingquests: a file that redirects to http.
    routes[raw("everythingquests", table[1].files[0].second)] = {{"redirect", "http://127.0.0.1:1/x"}};
    // markers: six redirects.
    const std::string markers = raw("zozezod_quest_markers", table[2].files[0].second);
    // For i = 0 the file redirects to /hop1, then /hop1 to /hop2, and so on until /hop5 names
    // /hop6. That makes six redirects where five are followed, so /hop6 must never be asked for.
    for (int i = 0; i < 6; ++i)
        routes[i == 0 ? markers : "/hop" + std::to_string(i)] = {{"redirect", "/hop" + std::to_string(i + 1)}};
    // builds: one byte over the cap, announced.
    routes[raw("wowforever_builds", table[3].files[0].second)] = {{"size", 10}, {"content_length", helmdeck::PROVIDER_BYTE_CAP + 1}};
    // Custom: two addresses with one stored name; a second file answering 500; an address ending "/..".
    routes["/repos/someone/split/commits?per_page=1"] = {{"body", R"([{"sha": ")" + std::string(40, 'a') + R"("}])"}};
    routes["/someone/split/" + std::string(40, 'a') + "/a/first.lua"] = {{"body", "[1] = { name = \"One\" }"}};
    routes["/someone/split/" + std::string(40, 'a') + "/b/second.lua"] = {{"status", 500}};
    // The address ending in "/dir/.." resolves to the root before it is requested, so this is the
    // route that answers it.
    routes["/"] = {{"body", "[5] = { name = \"Dots\" }"}};
    server->set_script({{"routes", routes}});
    helmdeck::ProviderRegistry registry(workspace / "state");
    // Once the query is cut off, both addresses end in data.lua, so one file would overwrite the
    // other.
    registry.add_custom_provider("samename", OrderedJson{{"title", "Same Name"}, {"parser", "generic_records"}, {"trusted", true},
                                                         {"urls", {{"a", server->url("/x/data.lua")}, {"b", server->url("/y/data.lua?v=2")}}}});
    registry.add_custom_provider("split", OrderedJson{{"title", "Split"}, {"parser", "generic_records"}, {"trusted", true},
                                                      {"repo", "someone/split"},
                                                      {"files", {{"first", "a/first.lua"}, {"second", "b/second.lua"}}}});
    registry.add_custom_provider("dots", OrderedJson{{"title", "Dots"}, {"parser", "generic_records"}, {"trusted", true},
                                                     {"urls", {{"quest", server->url("/dir/..")}}}});

    fs::create_directories(workspace);
    // Taken from the file clock so that it compares with write times; files older than this, such
    // as those of SetUp, are left out of the scan below.
    const auto stamp = fs::file_time_type::clock::now();
    const OrderedJson result = check();
    const auto error = [&](const std::string& id) { return result["providers"][id]["error"].get<std::string>(); };
    EXPECT_EQ(error("questiedb_zozezod"), "ValueError: commit sha of wayloft-zozezod/QuestieDB is not 40 hex digits: ../../x");
    EXPECT_NE(error("everythingquests").find("refused: redirect to http://127.0.0.1:1/x refused: not https"), std::string::npos);
    EXPECT_NE(error("zozezod_quest_markers").find("refused: more than 5 redirects"), std::string::npos);
    // The route has a body of 10 bytes but announces one more than the cap, so the refusal rests
    // on the announced length.
    EXPECT_NE(error("wowforever_builds").find("refused: answer larger than 209715200 bytes"), std::string::npos);
    EXPECT_EQ(error("custom_samename"), "ValueError: two files of custom_samename would both be stored as data.lua");
    EXPECT_NE(error("custom_split").find("failed after 3 tries: HTTP status 500"), std::string::npos);
    EXPECT_TRUE(result["providers"]["custom_dots"]["error"].is_null());
    EXPECT_EQ(result["providerStatus"]["usable"], OrderedJson::parse(R"(["custom_dots"])"));

    std::map<std::string, int> asked;
    for (const auto& path : server->request_paths()) ++asked[path];
    // The clash of names is found before any download, so neither address was asked for.
    EXPECT_EQ(asked.count("/x/data.lua") + asked.count("/y/data.lua?v=2"), 0u);
    EXPECT_EQ(asked[raw("everythingquests", table[1].files[0].second)], 1);  // refusals are not retried
    EXPECT_EQ(asked[raw("wowforever_builds", table[3].files[0].second)], 1);
    EXPECT_EQ(asked.count("/hop6"), 0u);
    // A status of 500 is tried again, unlike the refusals above.
    EXPECT_EQ(asked["/someone/split/" + std::string(40, 'a') + "/b/second.lua"], 3);

    // Nothing outside the providers' folders but the reports and the manifest.
    const std::set<std::string> allowed_outside = {"reports/online_candidate.json", "reports/online_status.json",
                                                   "state/online_manifest.json"};
    for (const auto& entry : fs::recursive_directory_iterator(scratch.path())) {
        if (!entry.is_regular_file() || entry.last_write_time() < stamp) continue;
        const std::string rel = fs::relative(entry.path(), workspace).string();
        // A relative path that begins with ".." lies outside the workspace, and there only the
        // server's own folder may have new files.
        if (rel.rfind("..", 0) == 0) {
            const std::string outside = fs::relative(entry.path(), scratch.path()).string();
            EXPECT_TRUE(outside.rfind("server/", 0) == 0) << "written outside the workspace: " << outside;
            continue;
        }
        EXPECT_TRUE(rel.rfind("online_cache/", 0) == 0 || allowed_outside.count(rel)) << rel;
    }
    // A failed provider may leave an empty folder or a part folder. The test for empty has to come
    // first, as taking element 0 of an empty list is undefined.
    for (const auto& provider : {"questiedb_zozezod", "everythingquests", "zozezod_quest_markers", "wowforever_builds"})
        EXPECT_TRUE(folders(workspace / "online_cache" / provider).empty() ||
                    folders(workspace / "online_cache" / provider)[0].rfind(".part-", 0) == 0)
            << provider;
    // The last part of this address is "..", which cannot be a file name, so the file is stored
    // under its key, quest.
    EXPECT_EQ(helmdeck::read_file(workspace / "online_cache/custom_dots" /
                                  result["providers"]["custom_dots"]["sha"].get<std::string>() / "quest.lua"),
              "[5] = { name = \"Dots\" }");

    // The interrupted revision: its first file waits in the part folder, no snapshot yet.
    const fs::path split = workspace / "online_cache/custom_split";
    // The part folder carries the first 12 digits of the sha, so a later check of the same commit
    // finds it again.
    EXPECT_EQ(folders(split), std::vector<std::string>{".part-aaaaaaaaaaaa"});
    EXPECT_TRUE(fs::exists(split / ".part-aaaaaaaaaaaa/first.lua"));
    // Once the second file answers, the next check fetches only it.
    routes["/someone/split/" + std::string(40, 'a') + "/b/second.lua"] = {{"body", "[2] = { name = \"Two\" }"}};
    // The complete set of routes is handed over again with one entry changed, so the other
    // providers go on failing as before.
    server->set_script({{"routes", routes}});
    server->clear_log();
    const OrderedJson resumed = check();
    EXPECT_TRUE(resumed["providers"]["custom_split"]["error"].is_null());
    EXPECT_EQ(resumed["providers"]["custom_split"]["parsedQuestRecords"], 1);  // the generic reader reads the first file
    // A single entry also shows that the part folder is gone once the revision is complete.
    EXPECT_EQ(folders(split), std::vector<std::string>{"aaaaaaaaaaaa"});
    EXPECT_EQ(helmdeck::read_file(split / "aaaaaaaaaaaa/second.lua"), "[2] = { name = \"Two\" }");
    EXPECT_EQ(helmdeck::read_file(split / "aaaaaaaaaaaa/first.lua"), "[1] = { name = \"One\" }");
    std::vector<std::string> split_paths;
    for (const auto& path : server->request_paths())
        if (path.find("someone/split") != std::string::npos) split_paths.push_back(path);
    // The commit list is asked for again because the sha picks the folder; first.lua is not
    // requested, as the part folder already had it.
    EXPECT_EQ(split_paths, (std::vector<std::string>{"/repos/someone/split/commits?per_page=1",
                                                     "/someone/split/" + std::string(40, 'a') + "/b/second.lua"}));
}

TEST_F(OnlineCheckTest, AChunkedAnswerPastTheCapFailsAtOnceAndLeavesNoFile) {
    const auto& builds = helmdeck::builtin_providers()[3];
    const std::string path = "/" + *builds.repo + "/" + manifest["providers"][builds.id]["sha"].get<std::string>() + "/" +
                             builds.files[0].second;
    // The chunks add up to 1001 bytes, one over the cap of 1000. A chunked answer announces no
    // length, so the excess can only be noticed while the body arrives.
    server->set_script({{"routes", {{path, {{"chunks", {600, 401}}}}}}});
    auto o = options();
    o.provider_byte_cap = 1000;
    const OrderedJson result = helmdeck::run_online_check(o, baseline());
    EXPECT_NE(result["providers"][builds.id]["error"].get<std::string>().find("answer larger than 1000 bytes"),
              std::string::npos);
    const auto paths = server->request_paths();
    EXPECT_EQ(std::count(paths.begin(), paths.end(), path), 1);  // not retried
    // tree() lists regular files only, so an empty folder left by the attempt would still pass.
    EXPECT_TRUE(tree(workspace / "online_cache" / builds.id).empty());
}

TEST_F(OnlineCheckTest, ProbeCheckPrintsTheResultAndItsProgress) {
    // The child process has neither the fixture's client nor its sleep hook, so it gets the
    // server's certificate as a file and a retry wait of zero.
    const auto run = run_probe({"online", "check", "--workspace", workspace.string(), "--baseline", baseline().string(),
                                "--api", server->origin(), "--raw", server->origin(), "--ca", server->ca_file().string(),
                                "--retry-wait", "0"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.err.find("Hotovo. Zdroje s daty: 3/4; nepodporovaný formát: 1.\n"), std::string::npos) << run.err;
    // Progress goes to standard error, which leaves standard output as one JSON document that
    // parses as a whole.
    const OrderedJson printed = OrderedJson::parse(run.out);
    EXPECT_EQ(printed, OrderedJson::parse(helmdeck::read_file(workspace / "reports/online_status.json")));
    EXPECT_EQ(run.out.find_first_of("\x80\xff"), std::string::npos) << "non-ASCII must be escaped";
    EXPECT_EQ(run_probe({"online", "check", "--workspace", workspace.string(), "--api", "http://x"}).exit_code, 2);
}
