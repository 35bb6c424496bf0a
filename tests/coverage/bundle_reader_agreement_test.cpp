// The coverage index against the reference index (the earlier reader, kept
// in this folder as the oracle): on a generated corpus of varied bundles,
// valid and broken, read at varied chunk sizes and limits, both give the same
// index (profiles, bands and quest ids in their order) or the same error, and
// the streaming walk hands on the same object texts.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "helpers/splitmix_rng.hpp"
#include "helmdeck/coverage/official_coverage_build.hpp"
#include "helpers/scratch_dir.hpp"
#include "reference_bundle_reader.hpp"

using namespace helmdeck;

namespace {

// Flattens an index into one string, so a single comparison covers the section count, the size,
// and the order of profiles, bands and quest ids. On a mismatch the test log then shows both
// indexes in full.
std::string index_text(const CoverageIndex& index) {
    std::string out = "sections " + std::to_string(index.sections) + " size " + std::to_string(index.size) + "\n";
    for (const auto& profile : index.coverage) {
        out += profile.key + ":";
        for (const auto& band : profile.bands) {
            out += " " + band.label + "[";
            for (const auto qid : band.qids) out += std::to_string(qid) + ",";
            out += "]";
        }
        out += "\n";
    }
    return out;
}

// Gives the index text, or the error's type name and message, so two readers that fail must fail
// with the same type and wording. Exceptions other than HelmdeckError pass through and fail the
// test.
template <class Build>
std::string outcome(Build&& build) {
    try {
        return index_text(build());
    } catch (const HelmdeckError& e) {
        return std::string(e.type_name()) + ": " + e.what();
    }
}

// Collects the object texts handed on, with any error appended after them, so what was delivered
// before a failure is compared as well. The length in front of each text marks where it ends,
// since the text may contain line breaks itself. The view is copied inside the callback and not
// kept.
template <class Stream>
std::string objects_seen(Stream&& stream) {
    std::string out;
    try {
        stream([&](std::string_view text) { out += std::to_string(text.size()) + ":" + std::string(text) + "\n"; });
    } catch (const HelmdeckError& e) {
        out += std::string(e.type_name()) + ": " + e.what();
    }
    return out;
}

using Rng = SplitMixRng;

// Random bundles in the shapes a bundle writer may produce, with the odd
// member a careless one adds.
class BundleWriter {
public:
    explicit BundleWriter(std::uint64_t seed) : rng_{seed} {}

    std::string bundle() {
        // Chosen once per bundle; nl() and sp() read it, so the whole bundle has one layout.
        pretty_ = rng_.chance(50);
        std::string out = "{" + nl(1);
        // The note holds an escaped "routes": [ inside a string value, which a plain text search
        // for the array could mistake for the real one.
        if (rng_.chance(30)) out += "\"meta\":" + sp() + "{\"note\":\"a \\\"routes\\\": [ mention\"}," + nl(1);
        if (rng_.chance(10)) out += "\"sections\": [1, 2]," + nl(1);
        out += "\"routes\":" + sp() + "[" + nl(2);
        // Gives 0 to 7 routes; 0 leaves an empty array, for which both readers must give the same
        // outcome.
        const std::size_t routes = rng_.below(8);
        for (std::size_t r = 0; r < routes; ++r) {
            if (r > 0) out += "," + nl(2);
            out += route();
        }
        out += nl(1) + "]" + nl(0) + "}" + (rng_.chance(50) ? "\n" : "");
        return out;
    }

    // One route object, pretty-printed or not.
    std::string single_route() {
        // route() reads pretty_ through nl() and sp(), so it has to be set here too, or the layout
        // of the previous call would carry over.
        pretty_ = rng_.chance(50);
        return route();
    }

private:
    Rng rng_;
    bool pretty_ = false;

    // In pretty layout this is a line break and two spaces per depth, so nl(3) gives six spaces;
    // otherwise it is empty.
    std::string nl(int depth) { return pretty_ ? "\n" + std::string(static_cast<std::size_t>(depth) * 2, ' ') : ""; }
    std::string sp() { return pretty_ ? " " : ""; }

    // About four in five levels are plain numbers from 1 to 60. The rest come from a list that
    // mixes plain numbers with numeric text, reals, booleans, containers and a number too large
    // for 64 bits.
    std::string level() {
        static const std::vector<std::string> levels = {"1", "7", "12", "60", "\"7\"", "\" 12 \"", "\"+4\"", "-3",
                                                        "\"x7\"", "7.5", "true", "null", "{}", "[]", "99999999999999999999"};
        return rng_.chance(80) ? std::to_string(1 + rng_.below(60)) : rng_.pick(levels);
    }

    // Ordinary ids fall in 100 to 999, a range small enough for repeats within a bundle. The odd
    // values include the largest signed 64-bit integer and a number beyond it.
    std::string qid_value() {
        static const std::vector<std::string> odd = {"true", "\"11\"", "1.5", "-4", "0", "1e3", "NaN",
                                                     "-Infinity", "123456789012345678901", "9223372036854775807"};
        return rng_.chance(85) ? std::to_string(100 + rng_.below(900)) : rng_.pick(odd);
    }

    // These strings try the places where scanning can lose its way: braces and escaped quotes
    // inside a string, an escaped backslash, a surrogate pair, a lone surrogate and a raw byte
    // that is not valid UTF-8.
    std::string text_value() {
        static const std::vector<std::string> texts = {
            "\"Marshal Dughan\"", "\"Zo\xc3\xab\"", "\"a \\\"quoted\\\" } { name\"", "\"back\\\\slash\"",
            "\"\\u00e9\\ud83d\\ude00\"", "\"bad \xff byte\"", "\"\\ud800 alone\"", "\"\"", "\"tab\\tnew\\nline\""};
        return rng_.pick(texts);
    }

    std::string profile() {
        static const std::vector<std::string> keys = {"\"HUMAN:MAGE\"", "\"ORC:SHAMAN\"", "\"ORC\\u003aSHAMAN\"",
                                                      "\"GNOME:ROGUE\"", "\"\"", "5", "null", "{}", "\"Zo\xc3\xab:\xff\""};
        std::string out = "{";
        if (!rng_.chance(5)) out += "\"key\":" + sp() + (rng_.chance(85) ? keys[rng_.below(4)] : rng_.pick(keys));
        // A size above 1 means that the key was written, so a comma is needed; the same test joins
        // start and end in route().
        if (rng_.chance(50)) out += std::string(out.size() > 1 ? "," : "") + "\"race\":" + sp() + "\"HUMAN\"";
        return out + "}";
    }

    std::string step(int depth) {
        std::string out = "{" + nl(depth + 1) + "\"kind\":" + sp() + "\"PICKUP\"";
        out += "," + nl(depth + 1) + (rng_.chance(90) ? "\"questId\"" : "\"quest\\u0049d\"") + ":" + sp() + qid_value();
        if (rng_.chance(40)) out += "," + nl(depth + 1) + "\"npc\":" + sp() + "{\"name\":" + text_value() + ",\"id\":" + std::to_string(rng_.below(20000)) + "}";
        // Puts another questId two levels down, beside an empty array, so that collecting ids has
        // to descend into nested values.
        if (rng_.chance(40)) out += "," + nl(depth + 1) + "\"completion\":" + sp() + "{\"all\":[{\"questId\":" + qid_value() + "},[]]}";
        if (rng_.chance(20)) out += "," + nl(depth + 1) + "\"xy\":" + sp() + "[0.25," + sp() + "-1.5e-3," + sp() + "Infinity]";
        return out + nl(depth) + "}";
    }

    std::string route() {
        // Members are gathered in a list first so that they can be shuffled. About one route in
        // twenty lacks its profile, and as many lack the level range.
        std::vector<std::string> members;
        if (!rng_.chance(5)) members.push_back("\"profile\":" + sp() + profile());
        if (!rng_.chance(5)) {
            std::string range = "{";
            if (!rng_.chance(4)) range += "\"start\":" + sp() + level();
            if (!rng_.chance(4)) range += std::string(range.size() > 1 ? "," : "") + "\"end\":" + sp() + level();
            members.push_back("\"levelRange\":" + sp() + range + "}");
        }
        std::string steps = "\"steps\":" + sp() + "[";
        const std::size_t count = rng_.below(6);
        for (std::size_t s = 0; s < count; ++s) steps += (s ? "," : "") + nl(4) + step(4);
        members.push_back(steps + nl(3) + "]");
        // This questId sits on the route itself, outside the steps.
        if (rng_.chance(30)) members.push_back("\"questId\":" + sp() + qid_value());
        if (rng_.chance(20)) members.push_back("\"notes\":" + sp() + text_value());
        if (rng_.chance(10)) members.push_back("\"profile\":" + sp() + profile());  // a repeated member
        // Shuffles from the end: below(i) can return i - 1, so a member may stay where it is.
        // After this, profile and levelRange can come after the steps, and which of two profile
        // members is last varies.
        for (std::size_t i = members.size(); i > 1; --i) std::swap(members[i - 1], members[rng_.below(i)]);
        std::string out = "{";
        for (std::size_t i = 0; i < members.size(); ++i) out += (i ? "," : "") + nl(3) + members[i];
        return out + nl(2) + "}";
    }
};

// Makes one edit at a random place: overwrite a byte, insert a fragment, cut off the rest, or
// delete up to seven bytes. The result may still be valid, which does no harm because the tests
// ask for agreement and not for failure.
std::string mutated(std::string text, Rng& rng) {
    static const std::vector<std::string> fragments = {"{", "}", "[", "]", "\"", "\\", ",", ":", " ", "\n", "\xff",
                                                       "\"routes\":[", "01", "tru", "\x01"};
    const std::size_t at = rng.below(text.size() + 1);
    switch (rng.below(4)) {
    // The position can equal the length, so it is wrapped before indexing, and the empty check
    // keeps the modulo from dividing by zero.
    case 0: if (!text.empty()) text[at % text.size()] = static_cast<char>(rng.below(256)); break;
    case 1: text.insert(at, rng.pick(fragments)); break;
    case 2: text.resize(at); break;
    default: text.erase(at, rng.below(8)); break;
    }
    return text;
}

// A quarter of the runs keep the defaults. Otherwise chunks are 1 to 300 bytes, with half of the
// draws limited to 8, so tokens are split in many places. One in five of these also gets an object
// limit of 20 to 419, which brings the size error into play.
BundleReaderLimits random_limits(Rng& rng) {
    BundleReaderLimits limits;
    if (rng.chance(25)) return limits;
    limits.chunk_size = 1 + rng.below(rng.chance(50) ? 8 : 300);
    limits.search_tail = 8 + rng.below(64);
    limits.max_object = rng.chance(20) ? 20 + rng.below(400) : limits.max_object;
    limits.drop_consumed = rng.below(600);
    return limits;
}

TEST(CoverageBuildAgreement, GeneratedCorpus) {
    ScratchDir dir;
    BundleWriter writer(20261226);
    Rng rng{5};
    for (int round = 0; round < 1500; ++round) {
        const std::string valid = writer.bundle();
        // Even the unmutated bundle may hold odd levels or lack members, so neither pass assumes
        // success.
        for (const std::string& text : {valid, mutated(valid, rng)}) {
            const auto bundle = dir.write("bundle.json", text);
            const BundleReaderLimits limits = random_limits(rng);
            EXPECT_EQ(outcome([&] { return build_coverage_index(bundle, limits); }),
                      outcome([&] { return coverage_reference::build_coverage_index(bundle, limits); }))
                << "bundle: " << text << "\nchunk " << limits.chunk_size << " max_object " << limits.max_object;
            // The index does not show the object texts, so the streaming walk is compared
            // separately, under the same limits.
            EXPECT_EQ(objects_seen([&](const auto& on) { stream_route_objects(bundle, on, limits); }),
                      objects_seen([&](const auto& on) { coverage_reference::stream_route_objects(bundle, on, limits); }))
                << "bundle: " << text;
        }
        if (HasFailure()) break;  // one bundle shown is enough
    }
}

TEST(CoverageBuildAgreement, RouteFactsOfSingleObjects) {
    BundleWriter writer(77);
    Rng rng{3};
    // Puts all the facts and problem texts into one string. The brackets keep an empty problem
    // visible and show which field a message belongs to. For a thrown error just the message is
    // compared, without its type.
    auto facts_text = [](auto&& read) -> std::string {
        try {
            const RouteFacts f = read();
            std::string out = std::string(f.has_profile ? "profile " : "no profile ") +
                              (f.profile_key ? "key '" + *f.profile_key + "' " : "no key ") + "[" + f.key_problem +
                              "] [" + f.start_problem + "] [" + f.end_problem + "] " + std::to_string(f.start) + "-" +
                              std::to_string(f.end) + " qids";
            for (const auto q : f.qids) out += " " + std::to_string(q);
            return out;
        } catch (const HelmdeckError& e) {
            return e.what();
        }
    };
    for (int round = 0; round < 2000; ++round) {
        std::string object = writer.single_route();
        if (rng.chance(40)) object = mutated(object, rng);
        // Whitespace around the object must make no difference between the two readers.
        if (rng.chance(10)) object = " \n" + object + "\t ";
        EXPECT_EQ(facts_text([&] { return read_route_facts(object); }),
                  facts_text([&] { return coverage_reference::read_route_facts(object); }))
            << "object: " << object;
        // EXPECT_EQ lets the loop run on, so this stops it after the first object that differs.
        if (HasFailure()) break;
    }
}

}  // namespace
