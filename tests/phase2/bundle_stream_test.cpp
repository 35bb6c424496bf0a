// The patched bundle written token by token against the whole document's
// path (load, append the layer, write in the one-line form): the same bytes
// and section counts wherever the stream reads the text, and a refusal to
// read wherever the loader refuses or the two could differ.

#include <gtest/gtest.h>

#include "helmdeck/phase2/phase2_bundle.hpp"
#include "helmdeck/phase2/phase2_bundle_stream.hpp"
#include "helmdeck/phase2/phase2_commands.hpp"
#include "helmdeck/support/file_io.hpp"
#include "phase2_test_world.hpp"

using namespace helmdeck;
namespace fs = std::filesystem;

namespace {

// Each bundle text takes two routes: whole_document parses, counts, patches, counts again and
// writes, while streamed hands the raw text and a ready-made layer to stream_patched_bundle. Both
// routes use the same accepted list and the same one-line format, so their outputs can be compared
// byte for byte. The first test walks a table of texts that must give equal results, the second a
// table for which the stream must return no result. The last test goes through cmd_rebuild on the
// fixture workspace and compares the staged file with a document patched in memory.
JsonFormat one_line() {
    JsonFormat f;
    f.spaced = true;
    return f;
}

// Parsed on the first call and then shared by reference. The entries are uneven on purpose of
// coverage: qid as a number and as a string, members left out, a non-ASCII faction, and qid 7
// twice with different levels. Both routes must agree on the layer made from them.
const OrderedJson& accepted() {
    static const OrderedJson list = OrderedJson::parse(
        R"([{"qid": 7, "minLevel": 3, "faction": "Alliance", "prereq": null, "provenance": ["markers"]},
            {"qid": "8", "faction": "Zoë"}, {"qid": 7, "minLevel": 4}])");
    return list;
}

struct Whole {
    std::string text;
    SectionCounts before, after;
};

// The order matters: apply_phase2_patch changes the bundle in place, so the first count has to be
// taken before it and the second after it. A text that is valid JSON but no object throws here,
// which would fail the test that called it.
Whole whole_document(const std::string& text) {
    OrderedJson bundle = OrderedJson::parse(text);
    if (!bundle.is_object()) throw ValueError("not an object");
    Whole w;
    w.before = count_sections(bundle);
    apply_phase2_patch(bundle, accepted());
    w.after = count_sections(bundle);
    w.text = write_json(bundle, one_line());
    return w;
}

// The layer is rendered with the same one-line format as the expected text, because it reaches the
// stream as finished text and not as a document. Clearing out first keeps the bytes of an earlier
// run from mixing with this one, since the sink just appends.
std::optional<StreamedPatch> streamed(const std::string& text, std::string& out, std::size_t piece) {
    out.clear();
    const std::string layer = write_json(phase2_patch_layer(accepted()), one_line());
    return stream_patched_bundle(text, layer, [&](std::string_view p) { out.append(p); }, piece);
}

// The count covers the lists alone, so the enclosing object adds one more level: deep(2) gives
// {"a": [[]]}.
std::string deep(int levels) { return "{\"a\": " + std::string(levels, '[') + std::string(levels, ']') + "}"; }

// many_names(3, true) gives {"k0": 0, "k1": 1, "k2": 2, "k0": 9}. The repeated name comes last, so
// it is met after all the others have been read.
std::string many_names(int count, bool repeat_first) {
    std::string text = "{";
    for (int i = 0; i < count; ++i) text += (i ? ", \"k" : "\"k") + std::to_string(i) + "\": " + std::to_string(i);
    return text + (repeat_first ? ", \"k0\": 9}" : "}");
}

}  // namespace

TEST(Phase2BundleStream, WritesWhatTheWholeDocumentWrites) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty object", "{}"},
        {"pretty bundle with routes and sections",
         "{\n  \"schemaVersion\": 3,\n  \"sections\": {\n    \"HUMAN:WARRIOR\": [{\"q\": 1}, {\"q\": 2}],\n"
         "    \"ORC:SHAMAN\": {}\n  },\n  \"routes\": [\n    {\n      \"profile\": {\"key\": \"HUMAN:WARRIOR\"},\n"
         "      \"steps\": [ ],\n      \"x\": 0.0048\n    }\n  ]\n}\n"},
        {"escapes decoded and written again",
         R"({"a": "Zo\u00eb \"q\" \/ \b\f\n\r\t \u0001 \u0000 \ud83d\ude00 \u2028", "b": "Ȧnya Ōkuma 😀"})"},
        {"integers at the 64-bit edges and reals in the writer's form",
         "{\"n\": [0, -0, 1, -1, 18446744073709551615, 18446744073709551616, -9223372036854775808,"
         " -9223372036854775809, 123456789012345678901234567890, 1.0, 1.50, 100.0, 1e5, 1E-7, 1e+16, -0.0,"
         " 0.1, 0.30000000000000004, 2.5e-3, 1234567890123456789.5, 5e-324]}"},
        {"reals written as they stand or in the writer's form",
         "{\"r\": [0.0, -0.0, 0.00, 12.0, 100.5, 0.50, 0.0048, 0.0001, 0.00001, -0.5, 1000000000000000.0,"
         " 10000000000000000.0, 1234567890123456.5, 123456789012345.6, 1.000000000000001, 0.1000000000000001,"
         " 0.000123456789012345, 99999999999999.99]}"},
        {"literals and blanks of every kind", "\t{\r\n\"t\" :true ,\"f\":false,\"z\":null , \"e\":[ ] ,\"o\":{ }}\r\n"},
        {"a leading byte-order mark", "\xEF\xBB\xBF{\"a\": 1}"},
        {"a null patchLayers is replaced", R"({"a": [1], "patchLayers": null, "b": 2})"},
        {"earlier layers kept", R"({"patchLayers": [{"kind": "OTHER"}, 3], "sections": {"P": [1]}})"},
        {"an empty layer list", R"({"patchLayers": [], "sections": [1, 2]})"},
        {"patchLayers below the top level is another member", R"({"x": {"patchLayers": 5}, "sections": 1})"},
        {"member names with escapes", R"({"k\u0065y": 1, "key2": {"\u00e9t\u00e9": [], "\"": 0}})"},
        {"many members, none repeated", many_names(200, false)},
        {"deep nesting within the stack", deep(900)},
    };
    for (const auto& [label, text] : cases) {
        // Worked out once for each text, as the expected bytes and counts must not depend on the
        // piece size.
        const Whole expected = whole_document(text);
        // The output must be the same for very small pieces and for 1 << 20, which is longer than
        // any text in the table.
        for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{1} << 20}) {
            std::string out;
            const auto result = streamed(text, out, piece);
            // An assertion that stops the test, because the lines below dereference the result and
            // an empty optional must not get that far.
            ASSERT_TRUE(result) << label;
            EXPECT_EQ(out, expected.text) << label << " piece " << piece;
            EXPECT_EQ(result->before, expected.before) << label;
            EXPECT_EQ(result->after, expected.after) << label;
        }
    }
}

// A refusal is an empty optional whatever its reason, so the three groups of cases are checked
// alike. Two pairs with the first table show where reading ends: many_names(200) is read without
// the repeated name and refused with it, and deep(900) is read while deep(1200) is refused.
TEST(Phase2BundleStream, LeavesToTheWholeDocumentWhatItDoesNotRead) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        // The loader refuses these.
        {"nothing", ""},
        {"blanks only", " \n"},
        {"a list", "[1, 2]"},
        {"cut short", R"({"a": [1, )"},
        {"no value", R"({"a": })"},
        {"trailing comma in an object", R"({"a": 1,})"},
        {"trailing comma in a list", R"({"a": [1,]})"},
        {"no colon", R"({"a" 1})"},
        {"no comma", R"({"a": 1 "b": 2})"},
        {"a lone comma", "{,}"},
        {"leading zero", R"({"a": 01})"},
        {"point without digits", R"({"a": 1.})"},
        {"fraction without integer", R"({"a": .5})"},
        {"plus sign", R"({"a": +1})"},
        {"exponent without digits", R"({"a": 1e})"},
        {"not a number", R"({"a": NaN})"},
        {"infinity", R"({"a": -Infinity})"},
        {"a cut literal", R"({"a": tru})"},
        {"a control byte in a string", "{\"a\": \"x\x01y\"}"},
        {"a bad UTF-8 sequence", "{\"a\": \"\xC3\x28\"}"},
        {"an overlong form", "{\"a\": \"\xC0\xAF\"}"},
        {"an encoded surrogate", "{\"a\": \"\xED\xA0\x80\"}"},
        {"past U+10FFFF", "{\"a\": \"\xF4\x90\x80\x80\"}"},
        {"a cut sequence before an escape", "{\"a\": \"\xE2\x82\\n\"}"},
        {"a lone high surrogate", R"({"a": "\ud800"})"},
        {"a lone low surrogate", R"({"a": "\udc00x"})"},
        {"a high surrogate without its low half", R"({"a": "\ud800\u0041"})"},
        {"an unknown escape", R"({"a": "\x41"})"},
        {"a short \\u escape", R"({"a": "\u12"})"},
        {"an unterminated string", R"({"a": "abc)"},
        {"an unterminated name", R"({"ab)"},
        {"a name that is no string", R"({a: 1})"},
        {"text after the object", R"({} x)"},
        {"two objects", "{}{}"},
        {"half a byte-order mark", "\xEF\xBB{}"},
        // The loader reads these; appending the layer refuses them.
        {"patchLayers a map", R"({"patchLayers": {}})"},
        {"patchLayers a number", R"({"patchLayers": 3})"},
        // The loader reads these; the whole document's form is left to it.
        {"a repeated member", R"({"a": 1, "b": 2, "a": 3})"},
        {"a member repeated under another spelling", R"({"key": 1, "k\u0065y": 2})"},
        {"a repeated member among many", many_names(200, true)},
        {"a repeated patchLayers", R"({"patchLayers": [], "patchLayers": [1]})"},
        {"a number past the double range", R"({"a": 1e400})"},
        {"nesting past the stack", deep(1200)},
    };
    // The hand-written texts are all shorter than 64 bytes, while many_names and deep build texts
    // that run well past it. What out holds after a refusal is not checked.
    for (const auto& [label, text] : cases) {
        std::string out;
        EXPECT_FALSE(streamed(text, out, 64)) << label;
    }
}

TEST(Phase2BundleStream, RebuildWritesTheSameBytesOnEitherPath) {
    phase2test::World w;
    cmd_prepare(w.ws());
    // This local list hides the function of the same name: the expected document must be patched
    // with what cmd_prepare has just staged, so prepare has to run first.
    const OrderedJson accepted = OrderedJson::parse(read_file(w.staging / "accepted.json"));
    // The first is read as a stream, the second (a repeated member) through
    // the whole document.
    for (const char* bundle : {R"({"sections": {"A": [1, 2]}, "notes": "Zo\u00eb", "x": 1.50})",
                               R"({"sections": {"A": [1, 2]}, "notes": "a", "notes": "b", "x": 1.50})"}) {
        // This is the path that ws() gives as the frozen bundle, so cmd_rebuild reads exactly this
        // text. The second round replaces the first bundle and must also replace the first output.
        w.dir.write("repo/reports/v3_route_sections.json", bundle);
        OrderedJson doc = OrderedJson::parse(bundle);
        apply_phase2_patch(doc, accepted);
        const OrderedJson report = cmd_rebuild(w.ws());
        EXPECT_EQ(read_file(w.staging / "v3_route_sections_phase2.json"), write_json(doc, one_line())) << bundle;
        EXPECT_EQ(report["verdict"], "OK") << bundle;
        // Neither bundle has a patchLayers member of its own, so the layer just added is the one
        // at index 0.
        EXPECT_EQ(report["quality"]["addedEligible"], doc["patchLayers"][0]["apps"].size()) << bundle;
        // The temporary file must be gone after both routes, including the one where the stream
        // declines and the whole document takes over.
        EXPECT_FALSE(fs::exists(w.staging / "v3_route_sections_phase2.tmp")) << bundle;
    }
}
