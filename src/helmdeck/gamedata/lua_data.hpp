#pragma once
// The Lua data reader: reads the literal subset of Lua that the game client
// writes for an addon's saved variables (numbers, strings, booleans, nil and
// nested tables) as data. Nothing is executed; anything else (calls,
// operators, other identifiers) is refused with LuaDataError, and a limit on
// values and nesting bounds the work on a hostile or broken file.
//
// Positions in error messages are byte offsets into the text (for ASCII text
// they equal the character index). Strings keep the bytes of the text; a
// string whose bytes are not valid UTF-8 has each bad sequence replaced by
// U+FFFD, so every read text is valid UTF-8.
//
// Representation: one pass over the text, no copy of it. A read value is a
// 16-byte handle; a table is a contiguous array of key/value entries and a
// string a view into the text, both owned by the parse result's storage
// (only a string with an escape or a repaired byte is copied there). Values,
// tables and keys are views: they stay valid while the parse result that
// produced them (Document, ParsedTable or ParsedValue, or a copy of it) is
// alive, and, unless the text was handed over as an rvalue std::string, while
// the text is.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck::lua {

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
struct Entry;

// The order of a table's keys, known from reading it: any, integers only and
// ascending, or exactly the integers 1..n in order. Lookups use it.
inline constexpr std::uint8_t KEYS_UNORDERED = 0;
inline constexpr std::uint8_t KEYS_ASCENDING = 1;
inline constexpr std::uint8_t KEYS_ARRAY = 2;

enum class Kind : std::uint8_t { Nil, Bool, Int, Float, String, Table };

// nil, boolean, integer, floating-point number, text or table. A table key
// is a Value too: text, integer, floating-point number or boolean; integers
// and booleans are distinct keys (Lua's key semantics).
class Value {
public:
    Value() = default;
    Value(bool b) : kind_(Kind::Bool) { payload_.b = b; }
    Value(std::int64_t i) : kind_(Kind::Int) { payload_.i = i; }
    Value(int i) : Value(std::int64_t{i}) {}
    Value(double d) : kind_(Kind::Float) { payload_.d = d; }
    // A view of the text; it must outlive the value.
    Value(std::string_view s);
    Value(const char* s) : Value(std::string_view(s)) {}

    Kind kind() const { return kind_; }
    bool is_nil() const { return kind_ == Kind::Nil; }
    bool is_bool() const { return kind_ == Kind::Bool; }
    bool is_int() const { return kind_ == Kind::Int; }
    bool is_float() const { return kind_ == Kind::Float; }
    bool is_number() const { return is_int() || is_float(); }
    bool is_string() const { return kind_ == Kind::String; }
    bool is_table() const { return kind_ == Kind::Table; }

    // Accessors; call only after the matching is_ test.
    bool as_bool() const { return payload_.b; }
    std::int64_t as_int() const { return payload_.i; }
    double as_float() const { return payload_.d; }
    double as_number() const { return is_int() ? static_cast<double>(as_int()) : as_float(); }
    std::string_view as_string() const { return {payload_.s, size_}; }
    Table as_table() const;

    // Same kind and same content (texts by their bytes).
    bool operator==(const Value& other) const;

private:
    friend class Parser;

    Kind kind_ = Kind::Nil;
    std::uint8_t order_ = 0;  // of a table's keys: KEYS_UNORDERED, KEYS_ASCENDING or KEYS_ARRAY
    std::uint32_t size_ = 0;  // bytes of a text, entries of a table
    union Payload {
        bool b;
        std::int64_t i;
        double d;
        const char* s;
        const Entry* entries;
    } payload_{.i = 0};
};

using Key = Value;

struct Entry {
    Key first;
    Value second;
};

// Keys in the order of their first appearance; a key assigned again kept its
// place and took the later value. An entry may hold nil.
class Table {
public:
    Table() = default;

    const Value* find(const Key& key) const;
    const Value* find(std::string_view name) const { return find(Key(name)); }
    const Value* find(const char* name) const { return find(std::string_view(name)); }
    std::span<const Entry> entries() const { return {entries_, size_}; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // True when the keys are exactly the integers 1..size() in order.
    bool is_array() const { return order_ == KEYS_ARRAY; }

private:
    friend class Value;
    Table(const Entry* entries, std::uint32_t size, std::uint8_t order)
        : entries_(entries), size_(size), order_(order) {}

    const Entry* entries_ = nullptr;
    std::uint32_t size_ = 0;
    std::uint8_t order_ = KEYS_ARRAY;
};

inline bool Value::operator==(const Value& other) const {
    if (kind_ != other.kind_) return false;
    switch (kind_) {
    case Kind::Nil: return true;
    case Kind::Bool: return payload_.b == other.payload_.b;
    case Kind::Int: return payload_.i == other.payload_.i;
    case Kind::Float: return payload_.d == other.payload_.d;
    case Kind::String: return as_string() == other.as_string();
    case Kind::Table: return payload_.entries == other.payload_.entries && size_ == other.size_;
    }
    return false;
}

inline Table Value::as_table() const { return Table(payload_.entries, size_, order_); }

inline constexpr std::size_t DEFAULT_MAX_NODES = 2000000;
inline constexpr int DEFAULT_MAX_DEPTH = 64;
// Nesting is read recursively; a larger max_depth is lowered to this.
inline constexpr int DEPTH_CEILING = 1000;

struct Limits {
    std::size_t max_nodes = DEFAULT_MAX_NODES;  // every value, tables included, keys not
    int max_depth = DEFAULT_MAX_DEPTH;          // a top-level value has depth 0
};

// What a parse result owns: the tables' entries, the copied strings and,
// when it was handed over, the text.
class Storage;
using StoragePtr = std::shared_ptr<const Storage>;

// The text to read: borrowed (a view, a C string, a std::string lvalue) or
// handed over (a std::string rvalue, kept by the result).
class Input {
public:
    Input(std::string_view text) : view_(text) {}
    Input(const char* text) : view_(text) {}
    Input(const std::string& text) : view_(text) {}
    Input(std::string&& text) : kept_(std::make_unique<std::string>(std::move(text))), view_(*kept_) {}

    std::string_view view() const { return view_; }
    std::unique_ptr<std::string> take() { return std::move(kept_); }

private:
    std::unique_ptr<std::string> kept_;
    std::string_view view_;
};

// A table together with the storage that keeps it valid.
class ParsedTable : public Table {
public:
    ParsedTable() = default;
    ParsedTable(Table table, StoragePtr storage) : Table(table), storage_(std::move(storage)) {}
    const StoragePtr& storage() const { return storage_; }

private:
    StoragePtr storage_;
};

// A value together with the storage that keeps it valid.
class ParsedValue : public Value {
public:
    ParsedValue() = default;
    ParsedValue(Value value, StoragePtr storage) : Value(value), storage_(std::move(storage)) {}
    const StoragePtr& storage() const { return storage_; }

private:
    StoragePtr storage_;
};

struct Document {
    ParsedTable globals;     // global name to value; a name assigned twice keeps the last value
    std::size_t values = 0;  // values counted against the node limit
};

// A whole saved-variables document (assignments of literal values to names).
Document parse_document(Input text, Limits limits = {});
ParsedTable parse(Input text, Limits limits = {});

// Exactly one literal value from the start of the text (white space and
// comments before it skipped); whatever follows it is ignored.
ParsedValue parse_value(Input text, Limits limits = {});
// The same from byte `from` of a larger text; error positions stay those of
// the whole text.
ParsedValue parse_value_at(Input text, std::size_t from, Limits limits = {});

// The array part of a table: the values of the integer keys 1..n present
// (n = number of keys), ascending, then the other integer keys ascending.
// Not a table: empty. The values are views like the table's.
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

}  // namespace helmdeck::lua
