// fixturegen feed OUT [options]: a release feed tree as the feed publisher
// writes it, "db/stable/manifest.json" and "db/releases/<V>/release.json",
// with exact sizes, digests and (unless unsigned) an Ed25519 signature over
// the manifest's canonical bytes.
//
//   --version V      release version (default 2026.10.18-1; with --release,
//                    the file's own dbVersion when it has one)
//   --records N      generated records (default 3)
//   --release FILE   publish these bytes as the release instead
//   --seed-file F    sign with the hex seed in F (key id default
//                    "wl-release-key-2026-1")
//   --test-key       sign with the RFC 8032 section 7.1 TEST 1 seed as "test-key-1"
//   --unsigned       no signature
//   --key-id ID      the `signedBy` key id
//   --changelog T    a changelog line (repeatable)
//
// Standard output: {"dbVersion", "publicKey", "manifest", "release"}.
//
// fixturegen feedkey OUT: a new random seed written to OUT as hex (mode
// 0600, never over an existing file); prints its public key.

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "generators.hpp"
#include "helmdeck/datasync/ed25519.hpp"
#include "helmdeck/datasync/release_content.hpp"
#include "helmdeck/datasync/release_schema.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/codec/hashing.hpp"
#include "helmdeck/support/json/json_reader.hpp"
#include "helmdeck/support/text/utf8.hpp"

namespace fixturegen {
namespace {

namespace fs = std::filesystem;
using helmdeck::Json;
using helmdeck::OrderedJson;

// RFC 8032 section 7.1, TEST 1: a published test vector, not a secret.
constexpr const char* RFC8032_TEST1_SEED = "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60";

// Insists on exactly one signing choice: a second one throws inside the loop, and none at all
// throws the usage text. The values themselves are checked later, in write_feed.
FeedOptions parse_feed(const Command& cmd) {
    FeedOptions o;
    o.out = cmd.get("OUT");
    // version_given keeps an explicit --version apart from the default, because write_feed takes
    // the dbVersion of a --release file only when no version was named.
    if (const auto version = cmd.find("--version")) {
        o.version = *version;
        o.version_given = true;
    }
    o.records = cmd.find<int>("--records").value_or(o.records);
    if (const auto release = cmd.find("--release")) o.release_file = *release;
    o.key_id = cmd.find("--key-id");
    o.changelog = cmd.all("--changelog");
    const std::pair<const char*, Signing> signings[] = {
        {"--seed-file", Signing::SeedFile}, {"--test-key", Signing::TestKey}, {"--unsigned", Signing::Unsigned}};
    for (const auto& [name, signing] : signings) {
        if (!cmd.has(name)) continue;
        if (o.signing != Signing::None) throw std::invalid_argument("give one of --seed-file, --test-key, --unsigned");
        o.signing = signing;
    }
    if (o.signing == Signing::SeedFile) o.seed_file = cmd.get("--seed-file");
    if (o.signing == Signing::None)
        throw std::invalid_argument(
            "usage: fixturegen feed OUT [--version V] [--records N] [--release FILE] "
            "(--seed-file F | --test-key | --unsigned) [--key-id ID] [--changelog T]...");
    return o;
}

// Names that exercise every escaping rule of the writers downstream:
// quotes, backslashes, a Lua long-bracket closer, control characters and
// non-ASCII letters.
std::string record_name(int i) {
    static const char* const names[] = {
        "Demo \"Quoted\" Errand",
        "Back\\slash Path ]] of Tarnvale",
        "Line\nBreak\tand \x01 bell",
        "Žluťoučký kůň — Grüße",
        "Mixed ]]\"\\ \x7f end",
    };
    return std::string(names[i % 5]) + " #" + std::to_string(i + 1);
}

// Everything comes from i or is fixed, dates included, so an index gives the same record on each
// run. Record 59 has levels 60 and 61; record 60 starts again at 1 and 2.
Json generated_record(int i) {
    const std::uint64_t qid = 90001 + static_cast<std::uint64_t>(i);
    Json record = helmdeck::blank_record(qid);
    record["name"] = record_name(i);
    record["faction"] = i % 3 == 0 ? "Alliance" : (i % 3 == 1 ? "Horde" : "Both");
    record["minLevel"] = 1 + i % 60;
    record["questLevel"] = 2 + i % 60;
    // Each record after the first requires the one before it, which makes one long chain: quest
    // 90002 lists 90001.
    if (i > 0) record["prereqs"] = Json::array({qid - 1});
    // x climbs from 0.1 and stays below 0.9, while y falls from 0.9 and stays above 0.1. The
    // cycles of 97 and 89 share no factor, so a pair of values returns only after 97 * 89 = 8633
    // records.
    const double x = 0.1 + 0.8 * static_cast<double>(i % 97) / 97.0;
    const double y = 0.9 - 0.8 * static_cast<double>(i % 89) / 89.0;
    record["pickup"] = Json{{"mapID", 1412}, {"x", x}, {"y", y}, {"entityType", "NPC"},
                            {"entityId", 3000 + i}, {"name", "Giver " + record_name(i)}};
    record["turnin"] = Json{{"mapID", 1412}, {"x", y}, {"y", x}, {"entityType", "OBJECT"},
                            {"entityId", 7000 + i}, {"name", "Board"}};
    record["objectives"] = Json::array({Json{{"desc", "Gather 5 \"samples\""}, {"mapID", 1412}, {"x", 0.5}, {"y", 0.25}}});
    record["source"] = "SYNTHETIC_FIXTURE";
    record["sourceUrl"] = "https://localfeed.invalid/evidence/" + std::to_string(qid);
    record["evidenceUtc"] = "2026-10-18T09:30:00Z";
    record["confidence"] = i % 2 == 0 ? "HIGH" : "MEDIUM";
    record["revision"] = 1 + i % 3;
    return record;
}

std::string generated_release(const std::string& version, int count) {
    OrderedJson release{{"kind", std::string(helmdeck::RELEASE_KIND)},
                        {"schemaVersion", helmdeck::SCHEMA_VERSION},
                        {"dbVersion", version},
                        {"generatedUtc", "2026-10-18T09:30:00+00:00"},
                        {"records", OrderedJson::array()}};
    auto& records = release["records"];
    for (int i = 0; i < count; ++i) records.push_back(OrderedJson(generated_record(i)));
    return helmdeck::pretty_json(release) + "\n";
}

// The trim is needed because feedkey ends its file with a newline, which is not part of the hex
// seed.
std::string read_seed(const fs::path& file) {
    return std::string(helmdeck::utf8::ascii_trim(helmdeck::read_file(file)));
}

}  // namespace

int gen_feed(const Command& cmd) {
    write_feed(parse_feed(cmd));
    return 0;
}

// Settles the version and the release bytes, describes them in the manifest, signs that, then
// writes both files. The options come by value because the version may be replaced by the release
// file's own. The fuzz seeds call this directly, without parse_feed's checks.
void write_feed(FeedOptions o) {
    if (o.records < 0) throw std::invalid_argument("--records must not be negative");

    std::string release_bytes;
    // A given file is published byte for byte and --records has no effect on it. If it does not
    // parse, or holds no dbVersion string, the default version stays.
    if (o.release_file) {
        release_bytes = helmdeck::read_file(*o.release_file);
        if (!o.version_given) {
            const auto parsed = helmdeck::read_json_bounded(release_bytes);
            if (parsed && parsed->is_object() && parsed->contains("dbVersion") && (*parsed)["dbVersion"].is_string())
                o.version = (*parsed)["dbVersion"].get<std::string>();
        }
    } else {
        release_bytes = generated_release(o.version, o.records);
    }
    // Checked only now, when the file's own dbVersion may have come in, and before the version
    // becomes a folder name and part of the manifest's url.
    if (!helmdeck::db_version_key(o.version)) throw std::invalid_argument("--version is not a release version: " + o.version);

    const fs::path release_path = o.out / "db" / "releases" / o.version / "release.json";
    const fs::path manifest_path = o.out / "db" / "stable" / "manifest.json";

    // Size and digest describe the very string written below, so release_bytes must not change
    // after this. The url is relative to the manifest: from db/stable it climbs to db and goes
    // down into releases.
    Json manifest{{"kind", std::string(helmdeck::MANIFEST_KIND)},
                  {"schemaVersion", helmdeck::SCHEMA_VERSION},
                  {"dbVersion", o.version},
                  {"minAddonBridgeVersion", helmdeck::BRIDGE_VERSION},
                  {"generatedUtc", "2026-10-18T09:30:00+00:00"},
                  {"changelog", o.changelog},
                  {"files", Json::array({Json{{"name", "release.json"},
                                              {"role", "release"},
                                              {"size", release_bytes.size()},
                                              {"sha256", helmdeck::sha256_hex(release_bytes)},
                                              {"url", "../releases/" + o.version + "/release.json"}}})}};

    Json public_key = nullptr;
    std::string seed;
    std::string key_id;
    if (o.signing == Signing::TestKey) {
        seed = RFC8032_TEST1_SEED;
        key_id = "test-key-1";
    } else if (o.signing == Signing::SeedFile) {
        seed = read_seed(o.seed_file);
        key_id = "wl-release-key-2026-1";
    }
    // This applies in every signing mode: an unsigned feed with --key-id carries signedBy but no
    // signature, and an empty id leaves signedBy out.
    if (o.key_id) key_id = *o.key_id;
    if (!key_id.empty()) manifest["signedBy"] = key_id;
    // Signing comes after the other members are set, signedBy included. Anything added to the
    // manifest later would be missing from the bytes that were signed.
    if (!seed.empty()) {
        const std::string pk = helmdeck::ed25519::public_key(seed);
        manifest["signature"] = helmdeck::ed25519::sign(helmdeck::canonical_bytes(manifest), seed, pk);
        public_key = pk;
    }
    ::sodium_memzero(seed.data(), seed.size());

    // The release goes first and the manifest that names it last, so a stop between the two leaves
    // no new manifest pointing at a release that was not written.
    helmdeck::write_file_atomic(release_path, release_bytes);
    helmdeck::write_file_atomic(manifest_path, helmdeck::pretty_json(manifest) + "\n");
    const OrderedJson printed{{"dbVersion", o.version},
                              {"publicKey", OrderedJson(public_key)},
                              {"manifest", manifest_path.string()},
                              {"release", release_path.string()}};
    std::printf("%s\n", helmdeck::pretty_json(printed).c_str());
}

// The seed goes to the file and the public key to standard output. The key is derived before the
// file is created, so a failure there leaves no file behind.
int gen_feedkey(const Command& cmd) {
    const fs::path out = cmd.get("OUT");
    if (out.empty() || out.string()[0] == '-') throw std::invalid_argument("usage: fixturegen feedkey OUT");
    // Must run before randombytes_buf. It returns 1 when the library was already set up, so only a
    // negative result is a failure.
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
    unsigned char raw[32];
    randombytes_buf(raw, sizeof raw);
    std::string seed = helmdeck::encode_hex(std::string_view(reinterpret_cast<const char*>(raw), sizeof raw));
    sodium_memzero(raw, sizeof raw);
    const std::string pk = helmdeck::ed25519::public_key(seed);

    // O_EXCL turns an existing file into an error, so a key in use cannot be overwritten. The mode
    // is given at creation, so there is no moment at which others could open the file.
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) throw std::runtime_error("cannot create " + out.string() + ": " + std::strerror(errno));
    const std::string text = seed + "\n";
    // A short write counts as a failure. Both results are kept and tested only after the
    // descriptor is closed.
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    sodium_memzero(seed.data(), seed.size());
    if (!written || !synced) throw std::runtime_error("cannot write " + out.string());
    std::printf("%s\n", pk.c_str());
    return 0;
}

}  // namespace fixturegen
