/*
 * The index is built in one pass over the bundle: the scan offers text, the parser walks one route
 * object in it and calls the handler, and the handler fills a RouteFacts. The build callback then
 * rejects incomplete routes or passes the facts to the collector, which groups quest ids by
 * profile and band. Problems inside a route are first noted as text in the facts and only thrown
 * after the object has been read whole, so that a later repeated member can still replace a bad
 * one.
 */
#include "helmdeck/coverage/official_coverage_build.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>
#include <unordered_map>

#include "helmdeck/coverage/official_coverage_parser.hpp"

#include "helmdeck/support/text/utf8.hpp"

namespace helmdeck {
namespace {

enum class Role { Route, Profile, LevelRange, Other };
enum class Field { None, Key, Start, End };

// One open object or array. The key-related fields describe the member being read and are set anew
// by each key() call.
struct Frame {
    bool object = false;
    Role role = Role::Other;
    bool key_is_qid = false;
    Role child_role = Role::Other;  // role of an object value under the current key
    Field field = Field::None;      // what the current key's value fills
};

// Level text "12", " 12 ", "-3", "+4" as an integer.
std::optional<std::int64_t> integer_text(std::string_view text) {
    // The cast matters because std::isspace is undefined for negative char values, which non-ASCII
    // bytes can be.
    auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    // std::from_chars accepts a leading minus but no plus, so the plus is taken off first.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

// Collects the route facts while the object goes through the parser.
class FactsHandler {
public:
    FactsHandler() = default;
    explicit FactsHandler(RouteFacts& facts) : facts_(&facts) {}

    // Starts on the next object, keeping the stack's memory.
    void reset(RouteFacts& facts) {
        // The facts are borrowed and must outlive the parse. Clearing the stack also drops frames
        // left behind by an object that did not parse to its end.
        facts_ = &facts;
        stack_.clear();
    }

    void other(std::string_view raw) {
        Frame* f = top();
        if (!f || !f->object) return;
        switch (f->field) {
            case Field::Key:
                // A null key counts as absent, not as wrong: both fields are emptied, and the
                // build then reports "missing member profile.key".
                if (raw == "null") {
                    facts_->profile_key.reset();
                    facts_->key_problem.clear();
                } else {
                    key_not_text();
                }
                break;
            case Field::Start: facts_->start_problem = "levelRange.start is not an integer: " + std::string(raw); break;
            case Field::End: facts_->end_problem = "levelRange.end is not an integer: " + std::string(raw); break;
            case Field::None: break;
        }
    }

    void integer(std::int64_t v) {
        Frame* f = top();
        if (!f || !f->object) return;
        // This does not depend on the frame's role, so quest ids are gathered at any depth. In
        // "questId": [1, 2] the numbers belong to the array's frame and are skipped by the check
        // above.
        if (f->key_is_qid) facts_->qids.push_back(v);
        switch (f->field) {
            case Field::Key: key_not_text(); break;
            case Field::Start: facts_->start = v; facts_->start_problem.clear(); break;
            case Field::End: facts_->end = v; facts_->end_problem.clear(); break;
            case Field::None: break;
        }
    }

    void string(const coverage_json::JsonText& text) {
        Frame* f = top();
        if (!f || !f->object) return;
        switch (f->field) {
            case Field::Key:
                // Repairing the bytes here keeps the key valid UTF-8 for its later use as a JSON
                // member name in the cache file.
                facts_->profile_key = utf8::repaired(text.decoded());
                facts_->key_problem.clear();
                break;
            case Field::Start: set_level_text(facts_->start, facts_->start_problem, "start", text.decoded()); break;
            case Field::End: set_level_text(facts_->end, facts_->end_problem, "end", text.decoded()); break;
            case Field::None: break;
        }
    }

    void start_object() {
        Role role = Role::Route;
        if (Frame* f = top()) {
            // The outer frame is dealt with before the push below, since growing the stack may
            // move the frame that f points to.
            container_value(*f);
            // An object inside an array gets no special role, so "profile": [{...}] does not count
            // as a profile.
            role = f->object ? f->child_role : Role::Other;
        }
        if (role == Role::Profile) facts_->has_profile = true;
        // The level range exists now, so the complaint narrows from the whole member to its two
        // ends. Each stays in force until its own value is read.
        if (role == Role::LevelRange) {
            facts_->start_problem = "missing member levelRange.start";
            facts_->end_problem = "missing member levelRange.end";
        }
        stack_.push_back(Frame{true, role});
    }
    void end_object() { stack_.pop_back(); }
    void start_array() {
        if (Frame* f = top()) container_value(*f);
        stack_.push_back(Frame{false, Role::Other});
    }
    void end_array() { stack_.pop_back(); }

    void key(const coverage_json::JsonText& k) {
        // Keys occur only inside an object, so the stack has a frame here.
        Frame& f = stack_.back();
        f.key_is_qid = k.equals("questId");
        f.child_role = Role::Other;
        f.field = Field::None;
        if (f.role == Role::Route) {
            // A repeated member replaces the earlier one.
            if (k.equals("profile")) {
                f.child_role = Role::Profile;
                // Only an object value sets this again in start_object(); "profile": 5 therefore
                // ends up as a missing profile.
                facts_->has_profile = false;
                facts_->profile_key.reset();
                facts_->key_problem.clear();
            } else if (k.equals("levelRange")) {
                f.child_role = Role::LevelRange;
                // A non-empty problem text is what marks a level as unusable. The old numbers may
                // stay in start and end, because they are not used while the text is set.
                facts_->start_problem = "missing member levelRange";
                facts_->end_problem = "missing member levelRange";
            }
        } else if (f.role == Role::Profile && k.equals("key")) {
            f.field = Field::Key;
        } else if (f.role == Role::LevelRange && k.equals("start")) {
            f.field = Field::Start;
        } else if (f.role == Role::LevelRange && k.equals("end")) {
            f.field = Field::End;
        }
    }

private:
    Frame* top() { return stack_.empty() ? nullptr : &stack_.back(); }

    // An object or array as the value of the current key.
    void container_value(Frame& f) {
        // Elements of an array belong to no key, so they cannot spoil a field.
        if (!f.object) return;
        switch (f.field) {
            case Field::Key: key_not_text(); break;
            case Field::Start: facts_->start_problem = "levelRange.start is not an integer"; break;
            case Field::End: facts_->end_problem = "levelRange.end is not an integer"; break;
            case Field::None: break;
        }
    }

    void key_not_text() {
        facts_->profile_key.reset();
        facts_->key_problem = "profile.key is not text";
    }

    // Accepts a level written as text, so "12" and 12 give the same band. For "ten" the level
    // keeps its former value and the problem reads: levelRange.start is not an integer: 'ten'.
    static void set_level_text(std::int64_t& level, std::string& problem, const char* name,
                               const std::string& text) {
        if (const auto v = integer_text(text)) {
            level = *v;
            problem.clear();
        } else {
            problem = std::string("levelRange.") + name + " is not an integer: '" + utf8::repaired(text) + "'";
        }
    }

    RouteFacts* facts_ = nullptr;
    std::vector<Frame> stack_;
};

// Reads route objects in place, one after the other, reusing its scratch
// memory.
class RouteObjectReader {
public:
    // The length of the one whole, valid object at the start of `text` with
    // its facts, or npos.
    std::size_t read(std::string_view text, RouteFacts& facts) {
        handler_.reset(facts);
        return coverage_json::parse_object_prefix(text, 0, handler_, open_);
    }

private:
    FactsHandler handler_;
    std::vector<char> open_;
};

// Builds the per-profile, per-band quest sets in first-seen order.
class CoverageCollector {
public:
    // Adds one route's quests to its band, creating profile and band on first sight. The maps hold
    // positions in the vectors rather than pointers, because growing a vector moves its elements.
    void add(const std::string& key, const std::string& band, const std::vector<std::int64_t>& qids) {
        // The size before the push is the position the new entry will take; for a known key
        // try_emplace changes nothing and returns the stored position.
        auto [pit, pnew] = profile_at_.try_emplace(key, profiles_.size());
        if (pnew) profiles_.push_back(Profile{key, {}, {}});
        Profile& p = profiles_[pit->second];
        auto [bit, bnew] = p.band_at.try_emplace(band, p.bands.size());
        if (bnew) p.bands.push_back(CoverageBand{band, {}});
        // A step names its quest twice in a row (the step and its
        // completion): repeats next to each other are left out here, the
        // rest when the band is made unique at the end.
        auto& list = p.bands[bit->second].qids;
        for (const std::int64_t qid : qids)
            if (list.empty() || list.back() != qid) list.push_back(qid);
    }

    // Call this once, after the last add(): it moves the keys and bands out of the collector. Ids
    // are sorted within each band, while bands and profiles keep their order. Ids 7, 7, 9, 7 were
    // stored as 7, 9, 7 and leave here as 7, 9.
    std::vector<CoverageProfile> finish() {
        std::vector<CoverageProfile> out;
        out.reserve(profiles_.size());
        for (auto& p : profiles_) {
            for (auto& b : p.bands) {
                std::sort(b.qids.begin(), b.qids.end());
                b.qids.erase(std::unique(b.qids.begin(), b.qids.end()), b.qids.end());
            }
            out.push_back(CoverageProfile{std::move(p.key), std::move(p.bands)});
        }
        return out;
    }

private:
    struct Profile {
        std::string key;
        std::vector<CoverageBand> bands;
        std::unordered_map<std::string, std::size_t> band_at;
    };
    std::vector<Profile> profiles_;
    std::unordered_map<std::string, std::size_t> profile_at_;
};

}  // namespace

RouteFacts read_route_facts(std::string_view object_text) {
    RouteFacts facts;
    FactsHandler handler(facts);
    // Only text that does not parse throws. Missing or wrong members are left in the facts for the
    // caller to judge.
    if (coverage_json::parse_object(object_text, handler)) return facts;
    throw CoverageError("unparseable route object");
}

CoverageIndex build_coverage_index(const std::filesystem::path& bundle,
                                   const BundleReaderLimits& limits) {
    CoverageCollector collector;
    RouteObjectReader reader;
    std::int64_t count = 0;
    scan_route_objects(
        bundle,
        [&](std::string_view text) {
            RouteFacts facts;
            const std::size_t length = reader.read(text, facts);
            // Passing npos back before counting keeps the route numbers in the error texts to
            // whole objects.
            if (length == std::string_view::npos) return length;
            ++count;
            const std::string prefix = "incomplete route " + std::to_string(count) + ": ";
            // The order decides which problem is named, and the key must be known to exist before
            // it is dereferenced below. If the third route has a good profile but its levelRange
            // holds only "start": 5, the text is "incomplete route 3: missing member
            // levelRange.end".
            if (!facts.has_profile) throw CoverageError(prefix + "missing member profile");
            if (!facts.key_problem.empty()) throw CoverageError(prefix + facts.key_problem);
            if (!facts.profile_key) throw CoverageError(prefix + "missing member profile.key");
            if (!facts.start_problem.empty()) throw CoverageError(prefix + facts.start_problem);
            if (!facts.end_problem.empty()) throw CoverageError(prefix + facts.end_problem);
            if (facts.profile_key->empty()) throw CoverageError(prefix + "missing profile key");
            // The label is rebuilt from the parsed integers, so levels written as " 5 " and 10
            // fall into the same band "5-10" as 5 and 10.
            collector.add(*facts.profile_key,
                          std::to_string(facts.start) + "-" + std::to_string(facts.end), facts.qids);
            return length;
        },
        limits);
    if (count == 0) throw CoverageError("no route sections found in bundle");

    CoverageIndex index;
    index.ok = true;
    index.source = bundle.string();
    // The cache later compares this stamp with the bundle's current one to decide whether a saved
    // index still fits.
    const FileStamp stamp = file_stamp(bundle);
    index.size = stamp.size;
    index.mtime = stamp.mtime_ns;
    index.sections = count;
    index.coverage = collector.finish();
    return index;
}

}  // namespace helmdeck
