#pragma once
// The reference Lua data reader: the program's earlier reader, kept here as
// the oracle of the agreement test. Same rules and texts as the reader in
// gamedata/, in the plainest representation: every value a variant, strings
// as std::string, tables behind shared_ptr, built one allocation at a time.
// Not used by the program.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck::lua_reference {

// The one error of the reader. Its message is
// "<reason> (byte <offset>, line <line>)".
class LuaDataError : public ValueError {
public:
    LuaDataError(std::string reason, std::size_t offset, std::size_t line);
    const char* type_name() const noexcept override { return "LuaDataError"; }
    const std::string& reason() const { return reason_; }
    std::size_t offset() const { return offset_; }  // zero-based byte offset
    std::size_t line() const { return line_; }      // one-based

private:
    std::string reason_;
    std::size_t offset_;
    std::size_t line_;
};

class Table;
using TablePtr = std::shared_ptr<Table>;

// nil, boolean, integer, floating-point number, text or table.
struct Nil {
    bool operator==(const Nil&) const = default;
};
using ValueData = std::variant<Nil, bool, std::int64_t, double, std::string, TablePtr>;

class Value {
public:
    Value() = default;
    Value(Nil) {}
    Value(bool b) : data_(b) {}
    Value(std::int64_t i) : data_(i) {}
    Value(int i) : data_(std::int64_t{i}) {}
    Value(double d) : data_(d) {}
    Value(std::string s) : data_(std::move(s)) {}
    Value(const char* s) : data_(std::string(s)) {}
    Value(TablePtr t) : data_(std::move(t)) {}

    bool is_nil() const { return std::holds_alternative<Nil>(data_); }
    bool is_bool() const { return std::holds_alternative<bool>(data_); }
    bool is_int() const { return std::holds_alternative<std::int64_t>(data_); }
    bool is_float() const { return std::holds_alternative<double>(data_); }
    bool is_number() const { return is_int() || is_float(); }
    bool is_string() const { return std::holds_alternative<std::string>(data_); }
    bool is_table() const { return std::holds_alternative<TablePtr>(data_); }

    // Accessors; call only after the matching is_ test.
    bool as_bool() const { return std::get<bool>(data_); }
    std::int64_t as_int() const { return std::get<std::int64_t>(data_); }
    double as_float() const { return std::get<double>(data_); }
    double as_number() const { return is_int() ? static_cast<double>(as_int()) : as_float(); }
    const std::string& as_string() const { return std::get<std::string>(data_); }
    const Table& as_table() const { return *std::get<TablePtr>(data_); }

    const ValueData& data() const { return data_; }

private:
    ValueData data_;
};

// A table key: text, integer, floating-point number or boolean. Integers
// and booleans are distinct keys (Lua's key semantics).
using Key = std::variant<std::string, std::int64_t, double, bool>;

struct KeyHash {
    std::size_t operator()(const Key& key) const;
};

// Keys in the order of their first appearance; assigning a key again
// replaces its value in place. An entry may hold nil.
class Table {
public:
    using Entry = std::pair<Key, Value>;

    void set(Key key, Value value);
    const Value* find(const Key& key) const;
    const Value* find(std::string_view name) const { return find(Key(std::string(name))); }
    const Value* find(const char* name) const { return find(std::string_view(name)); }
    const std::vector<Entry>& entries() const { return entries_; }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

private:
    std::vector<Entry> entries_;
    // Built once the table grows past a few entries; small tables search.
    std::unordered_map<Key, std::size_t, KeyHash> index_;
};

inline constexpr std::size_t DEFAULT_MAX_NODES = 2000000;
inline constexpr int DEFAULT_MAX_DEPTH = 64;
// Nesting is read recursively; a larger max_depth is lowered to this.
inline constexpr int DEPTH_CEILING = 1000;

struct Limits {
    std::size_t max_nodes = DEFAULT_MAX_NODES;  // every value, tables included, keys not
    int max_depth = DEFAULT_MAX_DEPTH;          // a top-level value has depth 0
};

struct Document {
    Table globals;           // global name to value; a name assigned twice keeps the last value
    std::size_t values = 0;  // values counted against the node limit
};

// A whole saved-variables document (assignments of literal values to names).
Document parse_document(std::string_view text, Limits limits = {});
Table parse(std::string_view text, Limits limits = {});

// Exactly one literal value from the start of the text (white space and
// comments before it skipped); whatever follows it is ignored.
Value parse_value(std::string_view text, Limits limits = {});
// The same from byte `from` of a larger text; error positions stay those of
// the whole text.
Value parse_value_at(std::string_view text, std::size_t from, Limits limits = {});

// The array part of a table: the values of the integer keys 1..n present
// (n = number of keys), ascending, then the other integer keys ascending.
// Not a table: empty.
std::vector<Value> as_list(const Value& table);

// Positive ids from a table written as an array of ids or as a map from id
// to true. Not a table: empty.
std::set<std::int64_t> as_int_set(const Value& table);

// The text form of a key: integers in decimal, booleans true/false.
std::string key_text(const Key& key);

// A value as JSON: tables as objects keyed by key_text in table order, nil
// as null, numbers as numbers.
OrderedJson to_json(const Value& value);
OrderedJson to_json(const Table& table);

}  // namespace helmdeck::lua_reference
