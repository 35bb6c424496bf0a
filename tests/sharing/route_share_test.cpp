/*
 * Follows a route and profile through payload, WLR1 code or share-file text, decoding, preview and
 * import, and checks the refusal code at each stage. The helpers start from one valid payload:
 * changed() alters it and renews the checksum, code_of() packs it without validation, and
 * refusal() reduces decoding to a string that the tables can compare. Imports also go through a
 * RouteStore on disk, whose route count shows that refused imports leave nothing behind.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <streambuf>
#include <string>

#include "helmdeck/sharing/route_share.hpp"
#include "helmdeck/support/codec/base85.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/codec/zlib_codec.hpp"
#include "helpers/scratch_dir.hpp"

namespace fs = std::filesystem;
using namespace helmdeck;

namespace {

PersonalProfile profile() { return make_profile("Main", "NIGHTELF", "DRUID", 1, 12, {.playstyle = "SOLO"}); }

// Route id and creation time are fixed, so repeated calls give equal payloads and checksums. The
// end level 12 and the order of the three ids matter, because the decode cases change single
// fields relative to them.
RouteDraft route(std::vector<QuestId> ids = {456, 457, 3116}) {
    RouteDraft r = make_route("P-1", "Teldrassil", 1, 12, "R-1", "2026-12-01T10:00:00+00:00");
    for (const QuestId id : ids) r.quests.push_back({id, ""});
    return r;
}

// The payload of route() as a plain JSON object with a valid checksum.
Json valid_json() { return Json::parse(payload_to_json(make_payload(route(), profile(), "Zoe")).dump()); }

// Takes its own copy, so the caller's object keeps its old checksum. That old value may still be
// in the payload while the new one is computed, so this relies on checksum_of leaving the field
// out.
Json resigned(Json payload) {
    payload["checksum"] = checksum_of(payload);
    return payload;
}

// Packs bytes without checking them, so invalid UTF-8, broken JSON or oversized content can reach
// the decoder. The encoder under test would refuse to produce such codes.
std::string code_of_bytes(const std::string& bytes) { return "WLR1:" + base85::encode(zlib_compress(bytes, 9)); }
std::string code_of(const Json& payload) { return code_of_bytes(canonical_json(payload)); }

// Gives the text of a ShareError, which is the bare refusal code, or "accepted" when nothing was
// thrown. Other exception types pass through and fail the test, so a wrong kind of error cannot
// look like a refusal.
template <class F>
std::string refusal_of(F&& call) {
    try {
        call();
    } catch (const ShareError& e) {
        return e.what();
    }
    return "accepted";
}

std::string refusal(const std::string& text) {
    return refusal_of([&] { decode_share(text); });
}

// A valid payload with one change, its checksum made to match again.
std::string changed(const std::function<void(Json&)>& change) {
    Json p = valid_json();
    change(p);
    return code_of(resigned(p));
}

}  // namespace

TEST(RouteShare, CodeOfAnIndependentEncoderDecodesToTheSamePayload) {
    // Made with another zlib binding (level 9) and another RFC 1924 encoder.
    const std::string code = read_file(fs::path(HELMDECK_FIXTURES_DIR) / "share/independent_code.txt");
    // The payload fixture must hold exact canonical JSON without a final line break, because it is
    // compared byte for byte below.
    const std::string raw = read_file(fs::path(HELMDECK_FIXTURES_DIR) / "share/independent_payload.json");
    const SharePayload decoded = decode_share(code);
    EXPECT_EQ(canonical_json(payload_to_json(decoded)), raw);
    EXPECT_EQ(decoded.name, "Teldrassil \xE2\x80\x94 dawn run");
    EXPECT_EQ(decoded.author, "Zo\xC3\xAB");
    EXPECT_EQ(decoded.quests, (std::vector<QuestId>{456, 457, 3116, 2159, 488, 4495, 997}));
    EXPECT_EQ(decoded, decode_share(raw));  // the same payload as share-file text
    // Our own encoder gives the very same code for that payload.
    EXPECT_EQ(encode_payload(decoded) + "\n", code);
}

TEST(RouteShare, OwnCodesAndFilesRoundTrip) {
    const SharePayload made = make_payload(route(), profile(), "  Zoe  ");
    EXPECT_EQ(made.author, "Zoe");
    EXPECT_EQ(made.checksum, checksum_of(made));
    EXPECT_EQ(made.checksum.size(), 64u);
    const std::string code = encode_share(route(), profile(), "  Zoe  ");
    EXPECT_TRUE(code.starts_with("WLR1:"));
    // Blanks and line breaks around a pasted code are ignored.
    EXPECT_EQ(decode_share("\n  " + code + "  \n"), made);
    EXPECT_EQ(decode_share(wlroute_text(made)), made);

    // Making a payload: levels 0 become 1 and 60, the alias is cut to 60
    // characters, a missing faction and playstyle are derived.
    RouteDraft loose = route();
    loose.level_start = 0;
    loose.level_end = 0;
    PersonalProfile bare = profile();
    bare.faction.clear();
    bare.playstyle.clear();
    // The alias has 59 + 2 = 61 characters in 63 bytes. The cut leaves 60 characters in 61 bytes,
    // so it counts characters and does not split the two-byte letter.
    const SharePayload p = make_payload(loose, bare, std::string(59, 'a') + "\xC3\xA9\xC3\xA9");
    EXPECT_EQ(p.level_start, 1);
    EXPECT_EQ(p.level_end, 60);
    EXPECT_EQ(p.author, std::string(59, 'a') + "\xC3\xA9");
    EXPECT_EQ(p.faction, "Alliance");
    EXPECT_EQ(p.playstyle, "SOLO");
    // The filled-in values must themselves pass the decoder's checks, or a loosely filled draft
    // would yield a code that nobody could import.
    EXPECT_EQ(decode_share(encode_payload(p)), p);
}

// Each row has one expected code, so the table fixes both the rules and the order in which they
// are checked. Rows made with changed() carry a matching checksum, since a stale one would be
// reported before the field in question is looked at.
TEST(RouteShare, EveryRefusalCodeOnDecode) {
    const std::string good = code_of(valid_json());
    // Blanks after a JSON value are legal, so padding changes only the size. The text is filled to
    // exactly 64000 bytes, and the row that adds one more blank crosses the limit at 64001.
    std::string padded_64000 = canonical_json(valid_json());
    padded_64000.resize(64000, ' ');
    // Text without the exact prefix "WLR1:" is read as share-file text, which is why a lower-case
    // prefix ends in ERR_JSON and not in a base85 error. The row "route text, bad checksum" breaks
    // two rules and must give ERR_CHECKSUM, so the checksum is checked before the shape of route
    // and profile.
    const struct {
        const char* label;
        // Some rows set more than one thing to isolate a rule. "level 10.0" also raises the end to
        // 20, so the range is valid and only the fractional type can be refused. "name 99 chars in
        // blanks" is 101 characters long with its two blanks, which shows that the length is
        // measured before trimming. "start above end" uses 13 against the end level 12, and
        // "duplicate qid" repeats the 456 at index 0.
        std::string input;
        const char* code;
    } cases[] = {
        {"blank", " \n\t ", "ERR_EMPTY"},
        {"input over 128000", std::string(128001, '{'), "ERR_TOO_LARGE"},
        {"code text over 16000", "WLR1:" + std::string(16001, '0'), "ERR_TOO_LARGE"},
        {"inflates to 64001 bytes", code_of_bytes(padded_64000 + " "), "ERR_TOO_LARGE"},
        {"bomb", code_of_bytes(std::string(10'000'000, ' ')), "ERR_TOO_LARGE"},
        {"foreign character", "WLR1:ab\"cd", "ERR_B85"},
        {"group above 32 bits", "WLR1:~~~~~", "ERR_B85"},
        {"lone tilde group", "WLR1:00000~", "ERR_B85"},
        {"not zlib", "WLR1:" + base85::encode("plain bytes"), "ERR_ZLIB"},
        {"truncated stream", good.substr(0, good.size() - 6), "ERR_ZLIB"},
        {"not UTF-8", code_of_bytes("{\"kind\":\"\xff\"}"), "ERR_JSON"},
        {"inflated not JSON", code_of_bytes("{kind"), "ERR_JSON"},
        {"lower-case prefix", "wlr1:" + good.substr(5), "ERR_JSON"},
        {"file text not JSON", "route please", "ERR_JSON"},
        {"array", "[]", "ERR_FORMAT"},
        {"wrong kind", changed([](Json& p) { p["kind"] = "WAYLOFT_ROUTE"; }), "ERR_FORMAT"},
        {"schema 2", changed([](Json& p) { p["schemaVersion"] = 2; }), "ERR_FORMAT"},
        {"schema true", changed([](Json& p) { p["schemaVersion"] = true; }), "ERR_FORMAT"},
        {"no route", changed([](Json& p) { p.erase("route"); }), "ERR_SHAPE"},
        {"route text", changed([](Json& p) { p["route"] = "quests"; }), "ERR_SHAPE"},
        {"profile array", changed([](Json& p) { p["profile"] = Json::array(); }), "ERR_SHAPE"},
        {"id changed, old checksum", [] { Json p = valid_json(); p["route"]["quests"][0] = 999; return code_of(p); }(), "ERR_CHECKSUM"},
        {"no checksum", [] { Json p = valid_json(); p.erase("checksum"); return code_of(p); }(), "ERR_CHECKSUM"},
        {"route text, bad checksum", [] { Json p = valid_json(); p["route"] = "x"; return code_of(p); }(), "ERR_CHECKSUM"},
        {"race number", changed([](Json& p) { p["profile"]["race"] = 5; }), "ERR_PROFILE"},
        {"no klass", changed([](Json& p) { p["profile"].erase("klass"); }), "ERR_PROFILE"},
        {"illegal pair", changed([](Json& p) { p["profile"]["klass"] = "PALADIN"; }), "ERR_RACE_CLASS"},
        {"lower-case race", changed([](Json& p) { p["profile"]["race"] = "nightelf"; }), "ERR_RACE_CLASS"},
        {"wrong faction", changed([](Json& p) { p["profile"]["faction"] = "Horde"; }), "ERR_FACTION"},
        {"bad playstyle", changed([](Json& p) { p["profile"]["playstyle"] = "RAID"; }), "ERR_PLAYSTYLE"},
        {"name number", changed([](Json& p) { p["route"]["name"] = 7; }), "ERR_NAME"},
        {"name blank", changed([](Json& p) { p["route"]["name"] = "   "; }), "ERR_NAME"},
        {"name 101 chars", changed([](Json& p) { p["route"]["name"] = std::string(101, 'n'); }), "ERR_NAME"},
        {"name 99 chars in blanks", changed([](Json& p) { p["route"]["name"] = " " + std::string(99, 'n') + " "; }), "ERR_NAME"},
        {"name with tab", changed([](Json& p) { p["route"]["name"] = "a\tb"; }), "ERR_NAME_CHARS"},
        {"level 10.0", changed([](Json& p) { p["route"]["levelStart"] = 10.0; p["route"]["levelEnd"] = 20; }), "ERR_LEVELS"},
        {"level true", changed([](Json& p) { p["route"]["levelStart"] = true; }), "ERR_LEVELS"},
        {"level 0", changed([](Json& p) { p["route"]["levelStart"] = 0; }), "ERR_LEVELS"},
        {"level 61", changed([](Json& p) { p["route"]["levelEnd"] = 61; }), "ERR_LEVELS"},
        {"start above end", changed([](Json& p) { p["route"]["levelStart"] = 13; }), "ERR_LEVELS"},
        {"level text", changed([](Json& p) { p["route"]["levelEnd"] = "12"; }), "ERR_LEVELS"},
        {"no quests", changed([](Json& p) { p["route"]["quests"] = Json::array(); }), "ERR_QUESTS"},
        {"quests object", changed([](Json& p) { p["route"]["quests"] = Json::object(); }), "ERR_QUESTS"},
        {"1001 quests", changed([](Json& p) { Json q = Json::array(); for (int i = 1; i <= 1001; ++i) q.push_back(i); p["route"]["quests"] = q; }), "ERR_QUESTS"},
        {"qid true", changed([](Json& p) { p["route"]["quests"][1] = true; }), "ERR_QID"},
        {"qid 1.5", changed([](Json& p) { p["route"]["quests"][1] = 1.5; }), "ERR_QID"},
        {"qid 5.0", changed([](Json& p) { p["route"]["quests"][1] = 5.0; }), "ERR_QID"},
        {"qid 0", changed([](Json& p) { p["route"]["quests"][1] = 0; }), "ERR_QID"},
        {"qid 2000001", changed([](Json& p) { p["route"]["quests"][1] = 2000001; }), "ERR_QID"},
        {"qid text", changed([](Json& p) { p["route"]["quests"][1] = "457"; }), "ERR_QID"},
        {"duplicate qid", changed([](Json& p) { p["route"]["quests"][2] = 456; }), "ERR_DUP_QID"},
        {"author 61 chars", changed([](Json& p) { p["author"] = std::string(61, 'a'); }), "ERR_AUTHOR"},
        {"author number", changed([](Json& p) { p["author"] = 3; }), "ERR_AUTHOR"},
        {"author line break", changed([](Json& p) { p["author"] = "a\nb"; }), "ERR_AUTHOR"},
        {"extra top key", changed([](Json& p) { p["note"] = "hi"; }), "ERR_EXTRA_FIELDS"},
        {"extra profile key", changed([](Json& p) { p["profile"]["level"] = 5; }), "ERR_EXTRA_FIELDS"},
        {"extra route key", changed([](Json& p) { p["route"]["notes"] = Json::array(); }), "ERR_EXTRA_FIELDS"},
        // The first failure in check order decides.
        {"name before qid", changed([](Json& p) { p["route"]["name"] = ""; p["route"]["quests"][0] = 0; }), "ERR_NAME"},
        {"author before extra", changed([](Json& p) { p["author"] = 1; p["x"] = 1; }), "ERR_AUTHOR"},
    };
    // A failed row is reported by its label and the remaining rows still run.
    for (const auto& c : cases) EXPECT_EQ(refusal(c.input), c.code) << c.label;
}

// The accepted side of the limits: 64000 inflated bytes, 100 name characters, 60 author
// characters, 1000 quests and quest id 2000000. Moving a limit means changing its row here and the
// matching refusal above.
TEST(RouteShare, LimitsThatStillPass) {
    std::string padded = canonical_json(valid_json());
    padded.resize(64000, ' ');
    // "one level band" sets the start to 12, equal to the end, so a range of a single level is
    // valid.
    const struct {
        const char* label;
        std::string input;
    } cases[] = {
        {"inflates to exactly 64000 bytes", code_of_bytes(padded)},
        {"name of 100 chars", changed([](Json& p) { p["route"]["name"] = std::string(100, 'n'); })},
        {"author of 60 chars", changed([](Json& p) { p["author"] = std::string(60, 'a'); })},
        {"no author, no time", changed([](Json& p) { p.erase("author"); p.erase("createdUtc"); })},
        {"qid 2000000", changed([](Json& p) { p["route"]["quests"][0] = 2000000; })},
        {"1000 quests", changed([](Json& p) { Json q = Json::array(); for (int i = 1; i <= 1000; ++i) q.push_back(i); p["route"]["quests"] = q; })},
        {"one level band", changed([](Json& p) { p["route"]["levelStart"] = 12; })},
        {"createdUtc of any type", changed([](Json& p) { p["createdUtc"] = 17; })},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal(c.input), "accepted") << c.label;
    // An absent author or time reads as empty text in the checksum and round-trips.
    Json bare = valid_json();
    // The author is removed before the checksum is renewed. Encoding the decoded payload again
    // must still verify, although its author is now an empty text.
    bare.erase("author");
    const SharePayload p = decode_share(code_of(resigned(bare)));
    EXPECT_EQ(p.author, "");
    EXPECT_EQ(decode_share(encode_payload(p)), p);
}

// Making a code applies the same checks as decoding, so a draft that the receiver would refuse
// never becomes a code.
TEST(RouteShare, MakingACodeChecksFirst) {
    RouteDraft many = route();
    many.quests.clear();
    for (QuestId i = 1; i <= 1001; ++i) many.quests.push_back({i, ""});
    RouteDraft unnamed = route();
    unnamed.name = "  ";
    RouteDraft control = route();
    // The hexadecimal escape ends before "z", which is no hexadecimal digit, so the name is "a",
    // the control character 7 and "z".
    control.name = "a\x07z";
    const struct {
        const char* label;
        // In the rows below, route({}) passes an empty id list and so differs from route(), which
        // uses the three default ids.
        RouteDraft route;
        PersonalProfile profile;
        const char* code;
    } cases[] = {
        {"no quests", route({}), profile(), "ERR_QUESTS"},
        {"1001 quests", many, profile(), "ERR_QUESTS"},
        {"empty name", unnamed, profile(), "ERR_NAME"},
        {"control character", control, profile(), "ERR_NAME_CHARS"},
        {"illegal profile", route(), make_profile("x", "TAUREN", "MAGE", 1, 10), "ERR_RACE_CLASS"},
        {"repeated id", route({5, 6, 5}), profile(), "ERR_DUP_QID"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(refusal_of([&] { encode_share(c.route, c.profile); }), c.code) << c.label;
    const ScratchDir scratch;
    const fs::path nowhere = scratch / "refused.wlroute";
    // The draft is refused before anything is written, so no empty or partial file may appear at
    // the target path.
    EXPECT_EQ(refusal_of([&] { write_wlroute(route({}), profile(), nowhere); }), "ERR_QUESTS");
    EXPECT_FALSE(fs::exists(nowhere));
    // A code longer than the limit is refused.
    const SharePayload p = make_payload(route(), profile());
    // The limit is inclusive: a code of exactly this length passes, and a limit one smaller
    // refuses it.
    const std::size_t length = encode_payload(p).size();
    EXPECT_EQ(refusal_of([&] { encode_payload(p, length - 1); }), "ERR_TOO_LARGE");
    EXPECT_EQ(encode_payload(p, length).size(), length);
}

TEST(RouteShare, ShareFileHasItsFixedKeyOrderAndLayout) {
    const SharePayload p = make_payload(route({456, 457}), profile(), "Zo\xC3\xAB");
    const std::string expected =
        "{\n"
        "  \"kind\": \"WAYLOFT_SHARED_ROUTE\",\n"
        "  \"schemaVersion\": 1,\n"
        "  \"author\": \"Zo\xC3\xAB\",\n"
        "  \"createdUtc\": \"2026-12-01T10:00:00+00:00\",\n"
        "  \"profile\": {\n"
        "    \"race\": \"NIGHTELF\",\n"
        "    \"klass\": \"DRUID\",\n"
        "    \"faction\": \"Alliance\",\n"
        "    \"playstyle\": \"SOLO\"\n"
        "  },\n"
        "  \"route\": {\n"
        "    \"name\": \"Teldrassil\",\n"
        "    \"levelStart\": 1,\n"
        "    \"levelEnd\": 12,\n"
        "    \"quests\": [\n"
        "      456,\n"
        "      457\n"
        "    ]\n"
        "  },\n"
        "  \"checksum\": \"" + p.checksum + "\"\n"
        "}\n";
    // Key order, two-space indentation and the final line break are all part of the comparison.
    // The checksum is taken from the payload, so this test is about layout and not about the
    // digest.
    EXPECT_EQ(wlroute_text(p), expected);

    const ScratchDir dir;
    // write_wlroute builds its own payload from the same inputs. The text can match only because
    // route() has a fixed creation time.
    const fs::path written = write_wlroute(route({456, 457}), profile(), dir / "run.wlroute", "Zo\xC3\xAB");
    EXPECT_EQ(read_file(written), expected);
}

TEST(RouteShare, PreviewAndImportKeepOnlyKnownQuests) {
    const ScratchDir scratch;
    const fs::path& dir = scratch.path();
    RouteStore store(dir / "state/personal_routes.json");

    // 5 ids: 2 unknown, 1 known only through an approved correction.
    const SharePayload p = decode_share(encode_share(route({10, 20, 30, 40, 50}), profile(), "Zoe"));
    // Against the route 10, 20, 30, 40, 50 this makes 10 and 30 catalogued, 50 known by correction
    // only, and 20 and 40 unknown. Id 30 is in both sets and must not count as correction-only,
    // while 99 is not in the route and has no effect.
    const KnownQuests known{.catalogue = {10, 30, 99}, .corrections = {50, 30}};
    const SharePreview view = preview(p, known);
    EXPECT_EQ(view.quest_total, 5u);
    EXPECT_EQ(view.quest_usable, 3u);
    EXPECT_EQ(view.quest_unknown, (std::vector<QuestId>{20, 40}));
    EXPECT_EQ(view.quest_correction_only, std::vector<QuestId>{50});
    EXPECT_EQ(view.warnings, std::vector<std::string>{WARN_CORRECTION_ONLY});
    const OrderedJson shown = view.to_json();
    EXPECT_EQ(shown["name"], "Teldrassil");
    EXPECT_EQ(shown["author"], "Zoe");
    EXPECT_EQ(shown["questUnknown"], OrderedJson::parse("[20,40]"));

    // Import drops the unknown ids and keeps the order of the rest. The route goes to the local
    // profile id passed in, not to one from the sender.
    const ShareImport first = import_route(p, "P-LOCAL", store, known);
    EXPECT_EQ(quest_ids(first.route), (std::vector<QuestId>{10, 30, 50}));
    EXPECT_EQ(first.route.profile_id, "P-LOCAL");
    EXPECT_EQ(first.route.status, "DRAFT");
    EXPECT_TRUE(first.route.imported_from_share);
    EXPECT_EQ(first.route.shared_author, "Zoe");
    EXPECT_EQ(first.skipped, (std::vector<QuestId>{20, 40}));
    EXPECT_EQ(first.correction_only, std::vector<QuestId>{50});
    EXPECT_EQ(first.warnings, std::vector<std::string>{WARN_CORRECTION_ONLY});
    // A second store opened on the same file must return an equal route, which shows that the
    // import reached the disk.
    EXPECT_EQ(RouteStore(dir / "state/personal_routes.json").get(first.route.route_id), first.route);

    // The share file of the same route imports alike, always as a new draft.
    const ShareImport second = import_route(decode_share(wlroute_text(p)), "P-LOCAL", store, known);
    EXPECT_NE(second.route.route_id, first.route.route_id);
    EXPECT_EQ(second.route.quests, first.route.quests);
    EXPECT_EQ(second.route.name, first.route.name);
    EXPECT_EQ(second.route.level_start, first.route.level_start);
    EXPECT_EQ(second.route.level_end, first.route.level_end);
    EXPECT_EQ(store.list().size(), 2u);

    // None of the five ids is in this catalogue, so there is nothing left to import and the call
    // is refused instead of saving an empty route.
    EXPECT_EQ(refusal_of([&] { import_route(p, "P-LOCAL", store, KnownQuests{.catalogue = {1, 2}}); }),
              "ERR_NO_KNOWN_QUESTS");
    // Without an author the imported route holds no value at all, not an empty string. Its single
    // quest is catalogued, so no warning appears.
    const SharePayload anonymous = decode_share(encode_share(route({10}), profile()));
    const ShareImport plain = import_route(anonymous, "P-LOCAL", store, known);
    EXPECT_EQ(plain.route.shared_author, std::nullopt);
    EXPECT_TRUE(plain.warnings.empty());
    // A payload altered after decoding is checked again.
    SharePayload tampered = p;
    // The new first id also duplicates the 30 at index 2. ERR_CHECKSUM is expected all the same,
    // because the checksum is checked before repeated ids.
    tampered.quests[0] = 30;
    EXPECT_EQ(refusal_of([&] { import_route(tampered, "P-LOCAL", store, known); }), "ERR_CHECKSUM");
    // The three are first, second and plain; neither refused import added a route.
    EXPECT_EQ(store.list().size(), 3u);
}

namespace {

// A stream of `size` bytes of one character that counts what was taken from it.
class CountingSource : public std::streambuf {
public:
    // The size is only a counter, so a stream of 200 MB costs one buffer of 4096 bytes.
    CountingSource(std::size_t size, char fill) : left_(size), buffer_(4096, fill) {}
    std::size_t taken() const { return taken_; }

protected:
    // The stream calls this whenever its buffered characters are used up. It offers the same
    // buffer again, cut to what is left, and counts the whole block as taken even if the reader
    // stops inside it. to_int_type keeps a character such as 0xFF from being mistaken for the end
    // of the stream.
    int_type underflow() override {
        if (left_ == 0) return traits_type::eof();
        const std::size_t n = std::min(left_, buffer_.size());
        left_ -= n;
        taken_ += n;
        setg(buffer_.data(), buffer_.data(), buffer_.data() + n);
        return traits_type::to_int_type(buffer_[0]);
    }

private:
    std::size_t left_;
    std::size_t taken_ = 0;
    std::string buffer_;
};

}  // namespace

TEST(RouteShare, InputIsReadOnlyUpToTheLargestAcceptedSize) {
    // A share file text with blanks up to the byte limit is read whole.
    const std::string file_text = wlroute_text(decode_share(code_of(valid_json())));
    std::string padded = file_text;
    // resize pads only because the file text is shorter than the limit; a longer text would be cut
    // instead.
    padded.resize(MAX_INPUT_BYTES, ' ');
    std::istringstream whole(padded);
    EXPECT_EQ(read_share_input(whole), padded);
    EXPECT_EQ(refusal(padded), "accepted");

    // One byte more is refused, and a stream of 200 MB is not read to its end.
    std::istringstream over(padded + " ");
    EXPECT_EQ(refusal_of([&] { read_share_input(over); }), "ERR_TOO_LARGE");
    CountingSource endless(200'000'000, 'A');
    std::istream in(&endless);
    EXPECT_EQ(refusal_of([&] { read_share_input(in); }), "ERR_TOO_LARGE");
    // One byte beyond the limit is enough to know that the input is too large. The additional 4096
    // allows for the block that the source hands over in one piece.
    EXPECT_LE(endless.taken(), MAX_INPUT_BYTES + 1 + 4096);

    // Empty input is no error at this step; decode_share is what answers blank text with
    // ERR_EMPTY.
    std::istringstream empty("");
    EXPECT_EQ(read_share_input(empty), "");
}
