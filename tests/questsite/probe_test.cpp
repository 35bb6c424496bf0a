// From outside: hk-probe's quest-site commands, the tooltip from the
// loopback server.
#include <gtest/gtest.h>

#include "helmdeck/support/codec/hashing.hpp"
#include "helmdeck/support/json/json_writer.hpp"
#include "helpers/https_server.hpp"
#include "helpers/probe_runner.hpp"
#include "helpers/scratch_dir.hpp"

using helmdeck::Json;

namespace {

// Returns the path and not the content, because the probe opens the file itself.
std::string fixture(const char* name) {
    return (std::filesystem::path(HELMDECK_FIXTURES_DIR) / "questsite" / name).string();
}

// With exceptions off, unreadable output gives a discarded value instead of a throw, and the exit
// code check prints the probe's error output first.
Json probe_json(const std::vector<std::string>& args) {
    const auto r = run_probe(args);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return Json::parse(r.out, nullptr, false);
}

}  // namespace

TEST(QuestSiteProbe, GatherOverTheSelftestPage) {
    // With the fetcher off, the fields can come from the saved page alone, and the provenance
    // records both sources.
    const Json off = probe_json({"questsite", "gather", "--qid", "90001", "--html", fixture("selftest_quest.html"),
                                 "--fetcher", "off"});
    EXPECT_EQ(off["fields"]["name"], "Selftest Quest");
    EXPECT_EQ(off["fields"]["level"], 20);
    EXPECT_EQ(off["fields"]["pickup"]["entityId"], 3412);
    EXPECT_EQ(off["fields"]["turnin"]["entityId"], 3413);
    EXPECT_EQ(off["fields"]["objectives"].size(), 1u);
    EXPECT_EQ(off["supported"], Json::parse(R"(["name","level","pickup","turnin","objectives[1]"])"));
    EXPECT_EQ(off["provenance"]["kind"], "html+tooltip-api:off");
    // When a page was given, the recorded hash is that of the file's bytes, so an import can be
    // traced to its page.
    EXPECT_EQ(off["provenance"]["sha256"], helmdeck::sha256_file_hex(fixture("selftest_quest.html")));

    ScratchDir scratch;
    const Json payload = {{"name", "Loopback Quest"}, {"tooltip", "Loopback Quest<br>Requires level 7<br>"}};
    // Quest 11 gets a tooltip and quest 12 a 404. The scratch directory is declared first, so it
    // is destroyed after the server that uses it.
    LoopbackHttpsServer server(scratch / "server", {{"routes",
                                                     {{"/tooltip/quest/11", {{"body", payload.dump()}}},
                                                      {"/tooltip/quest/12", {{"status", 404}, {"body", "gone"}}}}}});
    const auto fetched = [&](const char* qid) {
        return probe_json({"questsite", "gather", "--qid", qid, "--base", server.origin(), "--ca",
                           server.ca_file().string()});
    };
    const Json ok = fetched("11");
    EXPECT_EQ(ok["fields"]["name"], "Loopback Quest");
    EXPECT_EQ(ok["fields"]["minLevel"], 7);
    EXPECT_EQ(ok["provenance"]["kind"], "tooltip-api");
    // A failed fetch is not a failed command: the exit code stays 0, the kind carries the HTTP
    // status and the fields are listed as unsupported.
    const Json gone = fetched("12");
    EXPECT_EQ(gone["provenance"]["kind"], "tooltip-api:http_404");
    EXPECT_EQ(gone["provenance"]["sha256"], "44136fa355b3678a1146ad16f7e8649e94fb4fc21fe77e8310c060f61caaff8a");
    EXPECT_EQ(gone["unsupported"], Json::parse(R"(["name","pickup","turnin","objectives"])"));
    // Called directly because `probe_json` expects exit code 0.
    EXPECT_EQ(run_probe({"questsite", "gather", "--qid", "1"}).exit_code, 2) << "no fetcher named";
}

TEST(QuestSiteProbe, ClassifyMarkersAndCoords) {
    EXPECT_EQ(probe_json({"questsite", "classify", "0"})["reason"], "bad_qid");
    // The address is reduced to its quest id: the trailing name and the fragment are dropped.
    EXPECT_EQ(probe_json({"questsite", "classify", "https://www.wowhead.com/zozezod/quest=9/x/#c"})["url"],
              "https://www.wowhead.com/zozezod/quest=9");
    // The fixture's pins lie on map 1440, so naming 1413 as the one known map makes them
    // UNKNOWN_ZONE.
    const Json markers = probe_json({"questsite", "markers", fixture("npc_3412.html"), "--known", "1413"});
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_EQ(markers[0]["verificationStatus"], "UNKNOWN_ZONE");
    EXPECT_EQ(markers[0]["sourceURL"], fixture("npc_3412.html"));
    EXPECT_EQ(probe_json({"questsite", "coords", "40.2, 30.1\n41/31"}), Json::parse("[[40.2,30.1],[41.0,31.0]]"));
    // Unreadable coordinates are reported as JSON, still with exit code 0.
    EXPECT_EQ(probe_json({"questsite", "coords", "abc"}), Json::parse(R"({"error":"unparseable: abc"})"));
}
