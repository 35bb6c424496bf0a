/*
 * Brings the differing records of the provider parsers into one shape and reports how they differ
 * from the baseline. `normalize_provider` chooses the reader by the provider's parser name and
 * yields records sorted by quest id. `compare_providers_to_baseline` takes such results for
 * several providers and builds one JSON summary for each. A field that a source does not give
 * stays empty all the way through, so it is not mistaken for a change.
 */
#include "helmdeck/online/provider_normalize.hpp"

#include "helmdeck/online/parsers/provider_parsers.hpp"
#include "helmdeck/online/provider_seed.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/json/json_members.hpp"
#include "helmdeck/support/text/unicode.hpp"
#include "helmdeck/support/text/utf8.hpp"

namespace helmdeck {

namespace {

// Limits the two samples only; the id lists beside them are complete.
constexpr std::size_t kSampleSize = 25;

// A provider file of a snapshot, which holds at most MAX_SNAPSHOT_BYTES.
std::string read_text(const std::filesystem::path& file) {
    // Names read here end up in JSON, so broken bytes are repaired before parsing.
    return utf8::repaired(read_file(file, MAX_SNAPSHOT_BYTES));
}

template <class T>
std::optional<FieldValue> field(const std::optional<T>& value) {
    if (!value) return std::nullopt;
    return FieldValue(*value);
}

std::optional<FieldValue> generic_field(const GenericRecord& record, const char* name) {
    const auto it = record.find(name);
    if (it == record.end()) return std::nullopt;
    // A value that is not a number must be a string, since `std::get` throws on any other
    // alternative.
    if (const auto* number = std::get_if<std::int64_t>(&it->second)) return FieldValue(*number);
    return FieldValue(std::get<std::string>(it->second));
}

OrderedJson value_json(const FieldValue& value) {
    if (const auto* number = std::get_if<std::int64_t>(&value)) return *number;
    return std::get<std::string>(value);
}

bool same_value(const FieldValue& candidate, const FieldValue& baseline) {
    const auto* a = std::get_if<std::string>(&candidate);
    const auto* b = std::get_if<std::string>(&baseline);
    // Only two texts get the lenient comparison: " The Hunt" equals "the hunt". Other pairs use
    // the variant's own equality, which compares the held type first, so 60 and "60" differ.
    if (a && b) return unicode::casefold(unicode::trim(*a)) == unicode::casefold(unicode::trim(*b));
    return candidate == baseline;
}

}  // namespace

ProviderRecords normalize_provider(const std::string& provider_id, const Provider& provider, const LocalFiles& files) {
    (void)provider_id;
    ProviderRecords out;
    if (provider.parser == "questiedb") {
        // Only the file keyed "quest" is opened. Without one the text stays empty, and the parser
        // refuses it because it has no key table.
        std::string text;
        for (const auto& [key, path] : files)
            if (key == "quest") text = read_text(path);
        // The parser's map is already in ascending order, so the end is the right hint for each
        // insert. The empty third field is `minLevel`: this source supplies `requiredLevel`
        // instead.
        for (auto& [qid, r] : parse_questiedb_quest(text))
            out.emplace_hint(out.end(), qid, ProviderRecord{field(r.name), field(r.questLevel), std::nullopt,
                                                            field(r.requiredLevel)});
    } else if (provider.parser == "everythingquests") {
        std::map<std::string, std::string> texts;
        for (const auto& [key, path] : files) texts[key] = read_text(path);
        // The reverse of the branch above: this source fills `minLevel` and leaves `requiredLevel`
        // empty.
        for (auto& [qid, r] : parse_everythingquests(texts))
            out.emplace_hint(out.end(), qid,
                             ProviderRecord{field(r.name), field(r.questLevel), field(r.minLevel), std::nullopt});
    } else {
        // The order of the files matters here, since only the first is read. A provider without
        // files gives the reader an empty text.
        const std::string text = files.empty() ? std::string() : read_text(files.front().second);
        for (auto& [qid, r] : parse_generic_records(text)) {
            ProviderRecord record;
            record.name = generic_field(r, "name");
            // The title is used only when there is no name at all; a name that is an empty string
            // is kept.
            if (!record.name) record.name = generic_field(r, "title");
            record.questLevel = generic_field(r, "questLevel");
            record.minLevel = generic_field(r, "minLevel");
            record.requiredLevel = generic_field(r, "requiredLevel");
            out.emplace_hint(out.end(), qid, std::move(record));
        }
    }
    return out;
}

OrderedJson compare_providers_to_baseline(const std::vector<std::pair<std::string, ProviderRecords>>& records,
                                          const Baseline& baseline) {
    OrderedJson out = OrderedJson::object();
    for (const auto& [provider_id, provider_records] : records) {
        std::int64_t overlap = 0;
        OrderedJson new_ids = OrderedJson::array(), names = OrderedJson::object();
        OrderedJson changed_ids = OrderedJson::array(), changed_sample = OrderedJson::array();
        for (const auto& [qid, record] : provider_records) {
            // Done before the baseline lookup, so that names of new quests are listed as well.
            if (record.name) append_member(names, std::to_string(qid), value_json(*record.name));
            const auto base = baseline.find(qid);
            if (base == baseline.end()) {
                new_ids.push_back(qid);
                continue;
            }
            // Each record is either new or overlapping, so `overlap` plus `newToBaseline` equals
            // `providerRecords`.
            ++overlap;
            const BaselineRow& row = base->second;
            // These need to be named locals because the table below stores pointers to them.
            const std::optional<FieldValue> base_name = field(row.name), base_level = field(row.questLevel),
                                            base_min = field(row.minLevel);
            // The baseline's `minLevel` serves two rows. With a baseline of 10 and a candidate
            // `requiredLevel` of 12, the result has a `requiredLevel` entry with baseline 10 and
            // candidate 12.
            const std::pair<const char*, std::pair<const std::optional<FieldValue>*, const std::optional<FieldValue>*>>
                pairs[] = {{"name", {&record.name, &base_name}},
                           {"questLevel", {&record.questLevel, &base_level}},
                           {"minLevel", {&record.minLevel, &base_min}},
                           {"requiredLevel", {&record.requiredLevel, &base_min}}};
            OrderedJson fields = OrderedJson::object();
            for (const auto& [name, values] : pairs) {
                const auto& candidate = *values.first;
                const auto& known = *values.second;
                // A value missing on either side is no difference, so a source with few fields
                // does not mark quests as changed.
                if (!candidate || !known || same_value(*candidate, *known)) continue;
                fields[name] = OrderedJson{{"baseline", value_json(*known)}, {"candidate", value_json(*candidate)}};
            }
            if (fields.empty()) continue;
            changed_ids.push_back(qid);
            // Records come in ascending id, so with 30 changed quests the sample holds the 25
            // lowest ids while the id list holds all 30.
            if (changed_sample.size() < kSampleSize) changed_sample.push_back(OrderedJson{{"qid", qid}, {"fields", fields}});
        }
        OrderedJson sample = OrderedJson::array();
        for (std::size_t i = 0; i < new_ids.size() && i < kSampleSize; ++i) sample.push_back(new_ids[i]);
        OrderedJson comparison = OrderedJson::object();
        comparison["providerRecords"] = provider_records.size();
        comparison["overlap"] = overlap;
        // The size must be read before the next line moves the array away. The sample above was
        // copied from it for the same reason, and `changedQuests` below follows the same order.
        comparison["newToBaseline"] = new_ids.size();
        comparison["newIdList"] = std::move(new_ids);
        comparison["newIdsSample"] = std::move(sample);
        comparison["names"] = std::move(names);
        comparison["changedQuests"] = changed_ids.size();
        comparison["changedQuestIds"] = std::move(changed_ids);
        comparison["changedSample"] = std::move(changed_sample);
        comparison["conflicts"] = 0;
        append_member(out, provider_id, std::move(comparison));
    }
    return out;
}

}  // namespace helmdeck
