#pragma once
// One setting of the settings file: its key, the type the program reads it
// as and the default of a fresh file, named once as a constant of
// `helmdeck::setting` (frame/known_settings.hpp). Code reads and writes a
// setting only through its constant (`settings.get(setting::wow_dir)`), so a
// misspelt key does not compile.
//
// The file may hold any JSON under a key (the reader keeps what it finds);
// a typed read tolerates what does not fit:
// - a text (`std::string`): a text reads as itself, any other value as the default;
// - a text or none (`std::optional<std::string>`): a text reads as itself, any
//   other value (none included) as none, whatever a fresh file holds;
// - a flag (`bool`): a JSON boolean reads as itself, any other value as the
//   default; a flag read by truthiness reads any value as JSON's truthiness
//   (none, false, zero and empty texts, lists and objects are off);
// - any JSON (`Json`): as stored.

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "helmdeck/frame/paths.hpp"
#include "helmdeck/support/json/json_writer.hpp"
#include "helmdeck/support/json/value_text.hpp"

namespace helmdeck {

// How a flag reads a value that is no JSON boolean.
enum class FlagReading {
    exact,   // as the default
    truthy,  // as its truthiness
};

template <class T>
class Setting {
    static_assert(std::is_same_v<T, std::string> || std::is_same_v<T, std::optional<std::string>> ||
                      std::is_same_v<T, bool> || std::is_same_v<T, Json>,
                  "a setting is a text, a text or none, a flag or any JSON");

public:
    using PathsDefault = T (*)(const Paths&);

    // A setting whose default is a fixed value.
    Setting(std::string_view key, T fallback, FlagReading reading = FlagReading::exact)
        : key_(key), fallback_(std::move(fallback)), reading_(reading) {}
    // A setting whose default comes from the workspace's paths.
    Setting(std::string_view key, PathsDefault from_paths) : key_(key), from_paths_(from_paths) {}

    Setting(const Setting&) = delete;
    Setting& operator=(const Setting&) = delete;

    std::string_view key() const { return key_; }

    // What a fresh settings file holds under the key.
    T default_value(const Paths& paths) const { return from_paths_ ? from_paths_(paths) : fallback_; }

    // The stored value as the program reads it (see the rules above);
    // `otherwise` is the setting's default in the workspace read from.
    T read(const Json& stored, const T& otherwise) const {
        if constexpr (std::is_same_v<T, Json>) {
            return stored;
        } else if constexpr (std::is_same_v<T, bool>) {
            if (stored.is_boolean()) return stored.get<bool>();
            return reading_ == FlagReading::truthy ? json_truthy(stored) : otherwise;
        } else if constexpr (std::is_same_v<T, std::string>) {
            return stored.is_string() ? stored.get<std::string>() : otherwise;
        } else {
            if (stored.is_string()) return stored.get<std::string>();
            return std::nullopt;
        }
    }

    // The value as the file holds it (none as null).
    static Json to_json(const T& value) {
        if constexpr (std::is_same_v<T, std::optional<std::string>>) {
            return value ? Json(*value) : Json(nullptr);
        } else {
            return Json(value);
        }
    }

private:
    std::string_view key_;
    T fallback_{};
    PathsDefault from_paths_ = nullptr;
    FlagReading reading_ = FlagReading::exact;
};

}  // namespace helmdeck
