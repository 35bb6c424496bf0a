// Values of the Lua data reader: table lookups, the list and id-set views,
// and the JSON form.

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "helmdeck/gamedata/lua_data.hpp"
#include "helmdeck/support/text/checked_number.hpp"

namespace helmdeck::lua {

// How the key is sought depends on order_: an array is indexed, ascending integer keys are
// searched by halves, and other tables are scanned. The result points into the table's own
// entries, so it must not outlive their storage.
const Value* Table::find(const Key& key) const {
    if (order_ != KEYS_UNORDERED) {
        // Both ordered layouts hold integer keys only, so a key of another kind is a miss without
        // a search.
        if (!key.is_int()) return nullptr;
        const std::int64_t k = key.as_int();
        // Lua arrays count from 1 and the storage from 0. With three entries, k = 3 reads
        // entries_[2], while 0 and 4 give null before anything is indexed.
        if (order_ == KEYS_ARRAY)
            return k >= 1 && k <= static_cast<std::int64_t>(size_) ? &entries_[k - 1].second : nullptr;
        const Entry* last = entries_ + size_;
        const Entry* it = std::lower_bound(entries_, last, k, [](const Entry& e, std::int64_t v) { return e.first.as_int() < v; });
        // The search stops at the first key not below k, which may be a larger one: with keys 2,
        // 5, 9, looking for 6 stops at 9 and must count as a miss.
        return it != last && it->first.as_int() == k ? &it->second : nullptr;
    }
    for (const Entry& e : entries())
        if (e.first == key) return &e.second;
    return nullptr;
}

std::vector<Value> as_list(const Value& value) {
    std::vector<Value> out;
    if (!value.is_table()) return out;
    const Table table = value.as_table();
    if (table.is_array()) {
        out.reserve(table.size());
        for (const Entry& e : table.entries()) out.push_back(e.second);
        return out;
    }
    const auto n = static_cast<std::int64_t>(table.size());
    std::vector<std::pair<std::int64_t, const Value*>> inside, outside;
    for (const auto& [key, v] : table.entries()) {
        // n counts all entries, those with string keys too. Keys 0, 1, 2 give n = 3, so 1 and 2 go
        // inside and 0 outside, and the values come out in key order 1, 2, 0. Entries without an
        // integer key are dropped.
        if (key.is_int()) (key.as_int() >= 1 && key.as_int() <= n ? inside : outside).emplace_back(key.as_int(), &v);
    }
    const auto by_key = [](const auto& a, const auto& b) { return a.first < b.first; };
    std::sort(inside.begin(), inside.end(), by_key);
    std::sort(outside.begin(), outside.end(), by_key);
    out.reserve(inside.size() + outside.size());
    for (const auto& [_, v] : inside) out.push_back(*v);
    for (const auto& [_, v] : outside) out.push_back(*v);
    return out;
}

// Accepts both ways of writing an id set: {[5] = true} gives the key 5, and {5, 7} gives the
// values 5 and 7. The kind of each value decides which applies, so one table may mix them.
std::set<std::int64_t> as_int_set(const Value& value) {
    std::set<std::int64_t> out;
    if (!value.is_table()) return out;
    for (const auto& [key, v] : value.as_table().entries()) {
        if (v.is_bool()) {
            // A false value withdraws its key instead of adding it.
            if (v.as_bool() && key.is_int()) out.insert(key.as_int());
        } else if (v.is_int()) {
            out.insert(v.as_int());
        } else if (v.is_float()) {
            // A real loses its fraction, 12.9 becoming 12; one that has no int64 form is skipped.
            if (const auto t = int64_from_real(v.as_float(), RealFraction::truncated)) out.insert(*t);
        } else if (!v.is_nil() && key.is_int()) {
            // Strings and tables act as a mark on their key, so {[12] = "x"} gives 12.
            out.insert(key.as_int());
        }
    }
    // Ids are positive. upper_bound(0) is the first element above 0, so {-3, 0, 4} keeps only 4.
    out.erase(out.begin(), out.upper_bound(0));
    return out;
}

std::string key_text(const Key& key) {
    switch (key.kind()) {
    case Kind::String: return std::string(key.as_string());
    case Kind::Int: return std::to_string(key.as_int());
    case Kind::Float: return format_real(key.as_float());
    case Kind::Bool: return key.as_bool() ? "true" : "false";
    default: return "";
    }
}

OrderedJson to_json(const Table& table) {
    // The ordered object searches linearly on insert; append directly and
    // fall back to a keyed assignment only for the rare repeated text (a
    // string key "1" beside the integer key 1). Integer keys in ascending
    // keys never repeat a text.
    OrderedJson out = OrderedJson::object();
    auto& object = out.get_ref<OrderedJson::object_t&>();
    object.reserve(table.size());
    const auto entries = table.entries();
    if (table.is_array() || std::all_of(entries.begin(), entries.end(), [](const Entry& e) { return e.first.is_int(); })) {
        // Only integer keys: their texts differ as the keys do.
        for (const auto& [key, v] : table.entries()) object.emplace_back(key_text(key), to_json(v));
        return out;
    }
    std::unordered_set<std::string> seen;
    for (const auto& [key, v] : table.entries()) {
        std::string text = key_text(key);
        // The insert copies the text, which leaves it whole for the move. A repeated text keeps
        // its first position and takes the later value.
        if (seen.insert(text).second) object.emplace_back(std::move(text), to_json(v));
        else out[text] = to_json(v);
    }
    return out;
}

// Calls the table form for nested tables, which calls back here for each value. Strings are
// copied, so the JSON does not depend on the Lua text.
OrderedJson to_json(const Value& value) {
    switch (value.kind()) {
    case Kind::Nil: return nullptr;
    case Kind::Bool: return value.as_bool();
    case Kind::Int: return value.as_int();
    case Kind::Float: return value.as_float();
    case Kind::String: return std::string(value.as_string());
    case Kind::Table: return to_json(value.as_table());
    }
    return nullptr;
}

}  // namespace helmdeck::lua
