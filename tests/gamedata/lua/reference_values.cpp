// The reference reader's values, list and id-set views and JSON form.

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_set>

#include "reference_reader.hpp"

namespace helmdeck::lua_reference {

namespace {
// Tables with fewer entries than this are scanned linearly and leave index_ empty; from this size
// on, set and find both go through index_. The two methods must use the same threshold, or find
// would look in an index that was not built yet.
constexpr std::size_t INDEX_FROM = 8;
}

// Mixes the kind of key into the hash, so that equal payloads of different kinds, such as the
// integer 1 and true, need not collide.
std::size_t KeyHash::operator()(const Key& key) const {
    const std::size_t kind = key.index() * 0x9e3779b97f4a7c15ULL;
    return std::visit([](const auto& v) { return std::hash<std::decay_t<decltype(v)>>{}(v); }, key) ^ kind;
}

// Setting an existing key replaces its value in place, so entries_ keeps the order in which keys
// first appeared.
void Table::set(Key key, Value value) {
    if (entries_.size() < INDEX_FROM) {
        for (auto& entry : entries_) {
            if (entry.first == key) {
                entry.second = std::move(value);
                return;
            }
        }
        entries_.emplace_back(std::move(key), std::move(value));
        // The append that brings the table to eight entries indexes all of them at once; the ninth
        // key is the first to take the path below.
        if (entries_.size() == INDEX_FROM)
            for (std::size_t i = 0; i < entries_.size(); ++i) index_.emplace(entries_[i].first, i);
        return;
    }
    // The size before the append is the position the new entry will get, so this has to run before
    // emplace_back. The key is copied here because it is moved into entries_ afterwards.
    const auto [it, inserted] = index_.try_emplace(key, entries_.size());
    if (!inserted) {
        entries_[it->second].second = std::move(value);
        return;
    }
    entries_.emplace_back(std::move(key), std::move(value));
}

const Value* Table::find(const Key& key) const {
    if (entries_.size() < INDEX_FROM) {
        for (const auto& entry : entries_)
            if (entry.first == key) return &entry.second;
        return nullptr;
    }
    const auto it = index_.find(key);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
}

// Integer keys from 1 to the entry count come first in ascending order, then the remaining integer
// keys, also ascending; other keys are dropped. With keys 5, 1, -1 and 2 the count is 4, so the
// values come out in the order 1, 2, -1, 5.
std::vector<Value> as_list(const Value& value) {
    std::vector<Value> out;
    if (!value.is_table()) return out;
    const Table& table = value.as_table();
    const auto n = static_cast<std::int64_t>(table.size());
    std::vector<std::pair<std::int64_t, const Value*>> inside, outside;
    for (const auto& [key, v] : table.entries()) {
        if (const auto* i = std::get_if<std::int64_t>(&key)) (*i >= 1 && *i <= n ? inside : outside).emplace_back(*i, &v);
    }
    const auto by_key = [](const auto& a, const auto& b) { return a.first < b.first; };
    std::sort(inside.begin(), inside.end(), by_key);
    std::sort(outside.begin(), outside.end(), by_key);
    out.reserve(inside.size() + outside.size());
    for (const auto& [_, v] : inside) out.push_back(*v);
    for (const auto& [_, v] : outside) out.push_back(*v);
    return out;
}

// Accepts ids stored as keys or as values: {[176] = true, [5] = false, [1] = 860} gives 176 and
// 860. A number counts as the id itself, while true, a string or a table makes its integer key the
// id.
std::set<std::int64_t> as_int_set(const Value& value) {
    std::set<std::int64_t> out;
    if (!value.is_table()) return out;
    for (const auto& [key, v] : value.as_table().entries()) {
        const auto* int_key = std::get_if<std::int64_t>(&key);
        if (v.is_bool()) {
            if (v.as_bool() && int_key) out.insert(*int_key);
        } else if (v.is_int()) {
            out.insert(v.as_int());
        } else if (v.is_float()) {
            const double t = std::trunc(v.as_float());
            // Casting a double outside the int64 range is undefined, so it is checked first. The
            // upper bound is exclusive because 2^63 is exact as a double but one past the largest
            // int64.
            if (std::isfinite(t) && t >= -9223372036854775808.0 && t < 9223372036854775808.0)
                out.insert(static_cast<std::int64_t>(t));
        } else if (!v.is_nil() && int_key) {
            out.insert(*int_key);
        }
    }
    // Ids are positive: this drops zero and everything below it, so {-2, 0, 5} becomes {5}.
    out.erase(out.begin(), out.upper_bound(0));
    return out;
}

std::string key_text(const Key& key) {
    struct Visitor {
        std::string operator()(const std::string& s) const { return s; }
        std::string operator()(std::int64_t i) const { return std::to_string(i); }
        std::string operator()(double d) const { return format_real(d); }
        std::string operator()(bool b) const { return b ? "true" : "false"; }
    };
    return std::visit(Visitor{}, key);
}

OrderedJson to_json(const Table& table) {
    // The ordered object searches linearly on insert; append directly and
    // fall back to a keyed assignment only for the rare repeated text (a
    // string key "1" beside the integer key 1).
    OrderedJson out = OrderedJson::object();
    auto& object = out.get_ref<OrderedJson::object_t&>();
    object.reserve(table.size());
    std::unordered_set<std::string> seen;
    for (const auto& [key, v] : table.entries()) {
        std::string text = key_text(key);
        // The set keeps its own copy of the text, so the original can be moved. On a repeat the
        // later value wins but stays at the first one's position.
        if (seen.insert(text).second) object.emplace_back(std::move(text), to_json(v));
        else out[text] = to_json(v);
    }
    return out;
}

OrderedJson to_json(const Value& value) {
    struct Visitor {
        OrderedJson operator()(Nil) const { return nullptr; }
        OrderedJson operator()(bool b) const { return b; }
        OrderedJson operator()(std::int64_t i) const { return i; }
        OrderedJson operator()(double d) const { return d; }
        OrderedJson operator()(const std::string& s) const { return s; }
        // Nested tables recurse through the overload above, so a list also becomes an object, with
        // the keys "1", "2" and so on. The pointer must not be null.
        OrderedJson operator()(const TablePtr& t) const { return to_json(*t); }
    };
    return std::visit(Visitor{}, value.data());
}

}  // namespace helmdeck::lua_reference
