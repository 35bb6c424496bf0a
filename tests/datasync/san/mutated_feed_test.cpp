// Thousands of damaged manifests and releases through the whole check under
// the sanitizers: every outcome must be a refusal code (or a pass), never a
// crash, a leak or undefined behaviour.

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <regex>
#include <set>
#include <string>

#include "datasync/service/feed_fixture.hpp"
#include "helmdeck/datasync/datasync_service.hpp"
#include "helmdeck/datasync/ed25519.hpp"
#include "helmdeck/datasync/release_content.hpp"
#include "helmdeck/datasync/update_error.hpp"
#include "helmdeck/support/codec/hashing.hpp"
#include "helpers/scratch_dir.hpp"

namespace setting = helmdeck::setting;

using helmdeck::Json;

namespace {

// RFC 8032 section 7.1 TEST 1: a published test key pair.
const char* SEED = "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60";
const char* PUBLIC_KEY = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";
// These two strings are built at start-up in the order they stand here, so FEED must stay above
// MANIFEST_URL, which is made from it.
const std::string FEED = "https://feed.example.org/db/";
const std::string MANIFEST_URL = FEED + "stable/manifest.json";

// Source of all random damage. Every choice goes through below() and one generator with a fixed
// seed, so a failing round comes back on the next run with the same standard library. Adding,
// removing or reordering a draw changes all later rounds.
class Mutator {
public:
    explicit Mutator(unsigned seed) : rng_(seed) {}

    // Gives an index from 0 to n - 1. For n = 0 it returns 0, since n - 1 would wrap round to the
    // largest value; a caller that uses the result as an index must rule out an empty container
    // itself.
    std::size_t below(std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }
    bool chance(int percent) { return below(100) < static_cast<std::size_t>(percent); }

    // Picks a replacement that is likely to be wrong where it lands: another JSON type, a number
    // at the edge of its type, or a text that looks like a path, a device name or a foreign
    // address.
    Json odd_value() {
        // These texts are valid UTF-8, the two bytes \xC5\xBE being one character, because dump()
        // throws on broken UTF-8. Broken bytes are left to mutate_text, which works after the
        // dump.
        static const std::string texts[] = {"../../etc/passwd", "..", "a/b", "CON", "nul.json", "\\\\server\\share",
                                            "https://evil.example/x", "//evil.example/x", "%2e%2e/%2e%2e/x",
                                            "http://feed.example.org/x", "release.json", "RELEASE.JSON", " ",
                                            "2026.10.18-1", "\xC5\xBE", std::string(300, 'a')};
        switch (below(10)) {
            case 0: return nullptr;
            case 1: return chance(50);
            // The cast comes before the subtraction, so the result runs from -2 to 2 and does not
            // wrap as an unsigned value would.
            case 2: return static_cast<std::int64_t>(below(5)) - 2;
            case 3: return 18446744073709551615ull;
            // The lowest 64-bit value is written as a subtraction because its digits without the
            // sign do not fit a long long.
            case 4: return -9223372036854775807ll - 1;
            case 5: return 0.5 * static_cast<double>(below(5));
            case 6: return texts[below(std::size(texts))];
            case 7: return Json::array({odd_value_flat(), odd_value_flat()});
            case 8: return Json{{"x", odd_value_flat()}};
            default: return 1e300;
        }
    }

    // Changes one member somewhere in the document.
    void mutate_value(Json& doc, int depth = 0) {
        // Three times in four a filled object is entered; otherwise control falls to the last line
        // and the whole value is replaced. At the top level that swaps the entire document. The
        // depth limit ends the descent after six levels.
        if (doc.is_object() && !doc.empty() && depth < 6 && chance(75)) {
            auto it = doc.begin();
            std::advance(it, static_cast<long>(below(doc.size())));
            // Of the objects entered, 60% pass the damage further down. The remaining 40% split
            // into 8% that lose the member and 32% that get an odd value in its place.
            if (chance(60)) return mutate_value(it.value(), depth + 1);
            if (chance(20)) {
                // Erasing makes the iterator invalid, so the method must leave before the
                // assignment below.
                doc.erase(it);
                return;
            }
            it.value() = odd_value();
            return;
        }
        if (doc.is_array() && !doc.empty() && depth < 6 && chance(75)) {
            Json& item = doc[below(doc.size())];
            if (chance(70)) return mutate_value(item, depth + 1);
            item = odd_value();
            return;
        }
        // Reached by plain values, by empty objects and arrays, at the depth limit, and when the
        // 75% draw fails.
        doc = odd_value();
    }

    // Damages the text itself: deep nesting, huge numbers, bad UTF-8,
    // flipped and dropped bytes.
    std::string mutate_text(std::string text) {
        // With an empty text below() gives 0, and the byte case would write over the string's
        // terminator.
        if (text.empty()) return text;
        switch (below(7)) {
            // The kept length is at most size - 1, so at least one byte is lost.
            case 0: return text.substr(0, below(text.size()));
            case 1: text[below(text.size())] = static_cast<char>(below(256)); return text;
            case 2: return text.insert(below(text.size()), "\xFF\xFE");
            case 3: {
                // Replaces the text with 60 to 2059 nested arrays, to test the parser's depth
                // handling.
                const std::size_t depth = 60 + below(2000);
                return "{\"kind\":" + std::string(depth, '[') + std::string(depth, ']') + "}";
            }
            case 4: {
                const auto pos = text.find_first_of("0123456789");
                if (pos == std::string::npos) return text;
                return text.insert(pos, "99999999999999999999999");
            }
            // This inserts the six characters of an escape, not a byte. Within a JSON string it is
            // half of a surrogate pair, which a parser must refuse.
            case 5: return text.insert(below(text.size()), "\\ud800");
            default: {
                // Looks for a quote from a random place onwards and puts raw control characters
                // behind it. If no quote follows, the text stays as it is.
                const auto pos = text.find('"', below(text.size()));
                return pos == std::string::npos ? text : text.insert(pos + 1, "\x01\x7f");
            }
        }
    }

private:
    // Gives plain values alone, so odd_value can build its small arrays and objects without
    // calling itself.
    Json odd_value_flat() { return below(2) ? Json("x") : Json(static_cast<std::int64_t>(below(3))); }
    std::mt19937 rng_;
};

// A valid release of four records in which each needs the one before: 101 needs 100, 102 needs
// 101, 103 needs 102. The names hold quotes and closing brackets, characters that need care when
// written out as text.
Json release_doc() {
    Json records = Json::array();
    for (int i = 0; i < 4; ++i) {
        records.push_back(Json{{"qid", 100 + i}, {"name", "Q \"" + std::to_string(i) + "\" ]]"},
                               {"prereqs", i ? Json::array({99 + i}) : Json::array()},
                               {"pickup", {{"mapID", 1412}, {"x", 0.5}, {"y", 0.5}, {"entityType", "NPC"}, {"entityId", 3}}},
                               {"source", "S"}, {"confidence", "HIGH"}, {"conflict", "NONE"}, {"revision", 1}});
    }
    return Json{{"kind", "WAYLOFT_DATASYNC_RELEASE"}, {"schemaVersion", 1}, {"dbVersion", "2026.10.18-1"},
                {"records", records}};
}

// Size and hash are taken from the bytes given, so this must be called again after each change to
// the release that should pass the hash check. The relative address resolves against
// stable/manifest.json to the place where the test serves the release.
Json manifest_for(const std::string& release_bytes) {
    return Json{{"kind", "WAYLOFT_DATASYNC_MANIFEST"}, {"schemaVersion", 1}, {"dbVersion", "2026.10.18-1"},
                {"minAddonBridgeVersion", 1}, {"signedBy", "test-key-1"},
                {"files", Json::array({{{"name", "release.json"}, {"role", "release"}, {"size", release_bytes.size()},
                                        {"sha256", helmdeck::sha256_hex(release_bytes)},
                                        {"url", "../releases/2026.10.18-1/release.json"}}})}};
}

// The old signature is removed first because the signature covers the manifest without it. A
// mutation may have turned the manifest into something other than an object; that is left
// unsigned, as erasing a key from it would throw.
void sign(Json& manifest) {
    if (!manifest.is_object()) return;
    manifest.erase("signature");
    manifest["signature"] = helmdeck::ed25519::sign(helmdeck::canonical_bytes(manifest), SEED, PUBLIC_KEY);
}

}  // namespace

TEST(MutatedFeed, EveryDamagedFeedEndsInCodes) {
    ScratchDir dir;
    const auto paths = scratch_paths(dir);
    // Accepts an optional place, a code and an optional detail, as in "files[0]:ERR_NAME" or
    // "ERR_FETCH:HTTP_404".
    const std::regex code_form(R"(^([A-Za-z0-9._\-\[\]]+:)?ERR_[A-Z0-9_]+(:.*)?$)");

    std::map<std::string, std::string> served;
    helmdeck::DataSyncOptions options;
    options.settings = helmdeck::settings_map_lookup(Json{{setting::datasync_manifest_url.key(), MANIFEST_URL}});
    options.trusted_keys = helmdeck::KeyTable{{"test-key-1", PUBLIC_KEY}};
    options.known_maps = helmdeck::KnownMaps{1412};
    // Stands in for the network: an address outside the map gives a 404, so a mutated address goes
    // nowhere. The size limit is applied here because this function replaces the fetch that would
    // apply it. The map is captured by reference and refilled each round.
    options.fetch = [&](const std::string& address, const helmdeck::FetchOptions& fetch) -> std::string {
        const auto it = served.find(address);
        if (it == served.end()) throw helmdeck::UpdateError("ERR_FETCH:HTTP_404");
        if (it->second.size() > fetch.max_bytes) throw helmdeck::UpdateError("ERR_TOO_LARGE");
        return it->second;
    };
    // One service runs all the rounds, so a refusal must not leave anything behind that upsets a
    // later check.
    helmdeck::DataSyncService service(paths, std::move(options));

    Mutator m(20261018);
    int passed = 0;
    std::set<std::string> stages;  // the kinds of refusal met, by code without detail
    for (int round = 0; round < 3000; ++round) {
        Json release = release_doc();
        std::string release_bytes = release.dump();
        Json manifest = manifest_for(release_bytes);
        std::string manifest_bytes;
        switch (round % 4) {
            case 0:  // a damaged release under a manifest that vouches for it
                m.mutate_value(release);
                release_bytes = m.chance(30) ? m.mutate_text(release.dump()) : release.dump();
                manifest = manifest_for(release_bytes);
                sign(manifest);
                manifest_bytes = manifest.dump(2);
                break;
            case 1:  // a damaged manifest, signed again so the later checks run
                m.mutate_value(manifest);
                // The manifest has no signature yet, so the other 30% go out unsigned.
                if (m.chance(70)) sign(manifest);
                manifest_bytes = manifest.dump();
                break;
            case 2:  // damaged manifest text
                sign(manifest);
                manifest_bytes = m.mutate_text(manifest.dump());
                break;
            default:  // both
                m.mutate_value(release);
                release_bytes = release.dump();
                manifest = manifest_for(release_bytes);
                m.mutate_value(manifest);
                sign(manifest);
                manifest_bytes = m.mutate_text(manifest.dump());
        }
        // The release is served at its usual address even when the manifest names another one, so
        // a damaged address ends as a refusal and not as a changed test set-up.
        served = {{MANIFEST_URL, manifest_bytes}, {FEED + "releases/2026.10.18-1/release.json", release_bytes}};

        const auto result = service.check();
        if (result.ok) {
            ++passed;
            EXPECT_TRUE(result.errors.empty());
            continue;
        }
        ASSERT_FALSE(result.errors.empty()) << "round " << round;
        const std::string& first = result.errors.front();
        // Cuts the detail but keeps the place: the search for the colon starts at "ERR_", so
        // "release:ERR_JSON:x" becomes "release:ERR_JSON". Without a second colon the whole code
        // is kept.
        stages.insert(first.substr(0, first.find(':', first.find("ERR_"))));
        // Only the first 200 characters are matched. A detail can be long, and std::regex may go
        // one call deeper for each character.
        for (const auto& code : result.errors)
            ASSERT_TRUE(std::regex_match(code.substr(0, 200), code_form)) << "round " << round << ": " << code;
        for (const auto& warning : result.warnings) EXPECT_TRUE(warning == "UNSIGNED_ALLOWED" || warning == "DEV_KEY_ALLOWED");
        // The result is writable JSON whatever went wrong.
        EXPECT_FALSE(result.to_json().dump().empty());
    }
    // The damage reaches every stage of the check.
    for (const char* stage : {"manifest:ERR_JSON", "ERR_BAD_SIGNATURE", "release:ERR_JSON", "release:ERR_VALIDATION",
                              "files[0]:ERR_NAME", "manifest:ERR_KIND"})
        EXPECT_TRUE(stages.count(stage)) << stage << " not met; met: " << ::testing::PrintToString(stages);
    // Some mutations keep a feed valid (a changed record name, say).
    EXPECT_GT(passed, 0);
    // Together with the check above it, this shows that the run met both outcomes. All passes or
    // all refusals would mean that the mutations no longer test much.
    EXPECT_LT(passed, 3000);
}
