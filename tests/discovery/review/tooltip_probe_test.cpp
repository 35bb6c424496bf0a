// From outside: hk-probe's tooltip fetch over the loopback server.
#include <gtest/gtest.h>

#include "helmdeck/support/json/json_writer.hpp"
#include "helpers/https_server.hpp"
#include "helpers/probe_runner.hpp"
#include "helpers/scratch_dir.hpp"

using helmdeck::Json;

TEST(TooltipProbe, FetchPrintsPayloadAndFieldsOrTheReason) {
    ScratchDir scratch;
    const Json payload = {{"name", "Boar Trouble"}, {"tooltip", "Requires level 10<br>Objectives:<br>- Kill 5 boars"}};
    LoopbackHttpsServer server(scratch / "server", {{"routes",
                                                     {{"/tooltip/quest/1", {{"body", payload.dump()}}},
                                                      {"/tooltip/quest/2", {{"status", 404}, {"body", "gone"}}}}}});
    // Runs the probe for one quest id and parses what it prints. A failed fetch still exits with
    // 0, since the reason is told in the JSON. The false given to parse makes unreadable output a
    // discarded value instead of an exception.
    const auto fetch = [&](const std::string& qid) {
        const auto r = run_probe(
            {"tooltip", "fetch", qid, "--base", server.origin(), "--ca", server.ca_file().string(), "--timeout", "5"});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return Json::parse(r.out, nullptr, false);
    };
    const Json ok = fetch("1");
    EXPECT_EQ(ok["ok"], true);
    EXPECT_EQ(ok["payload"], payload);
    // The level appears as a number under minLevel, and requirements is left out because the
    // tooltip has none.
    EXPECT_EQ(ok["fields"], Json::parse(R"({"name":"Boar Trouble","minLevel":10,"description":"",
                                            "objectives":["Kill 5 boars"]})"));
    EXPECT_EQ(fetch("2"), Json::parse(R"({"ok":false,"reason":"http_404"})"));
    // Without the test's trust anchor the loopback certificate is refused.
    const auto untrusted = run_probe({"tooltip", "fetch", "1", "--base", server.origin()});
    EXPECT_EQ(Json::parse(untrusted.out, nullptr, false)["ok"], false);
    // A quest id that is no number ends with exit code 2, unlike a failed fetch.
    EXPECT_EQ(run_probe({"tooltip", "fetch", "x1"}).exit_code, 2);
}
