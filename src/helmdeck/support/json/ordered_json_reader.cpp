#include "helmdeck/support/json/ordered_json_reader.hpp"

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace helmdeck {

namespace {

// Objects up to this many keys find a repeated key by a plain scan; larger
// ones keep an index of their keys while they are read.
constexpr std::size_t kScanKeys = 16;

// Builds an ordered document from the library's parse events. Every object
// or array being read is one frame; a value lands where the last key (or
// the array's end) points.
class OrderedBuilder {
public:
    OrderedBuilder(OrderedJson& root, bool allow_exceptions, std::optional<JsonReadLimits> limits)
        : root_(root), allow_exceptions_(allow_exceptions), limits_(limits) {}

    bool null() { return put(OrderedJson(nullptr)); }
    bool boolean(bool value) { return put(OrderedJson(value)); }
    bool number_integer(OrderedJson::number_integer_t value) { return put(OrderedJson(value)); }
    bool number_unsigned(OrderedJson::number_unsigned_t value) { return put(OrderedJson(value)); }
    bool number_float(OrderedJson::number_float_t value, const std::string& literal) {
        // Under limits, an integer literal beyond 64 bits (read as a real,
        // with neither point nor exponent) ends the parse.
        if (limits_ && literal.find_first_of(".eE") == std::string::npos) return false;
        return put(OrderedJson(value));
    }
    bool string(std::string& value) { return put(OrderedJson(std::move(value))); }
    bool binary(OrderedJson::binary_t& value) { return put(OrderedJson::binary(std::move(value))); }

    bool start_object(std::size_t) {
        if (!enter()) return false;
        OrderedJson* object = put_container(OrderedJson::object());
        frames_.push_back({object, nullptr, nullptr});
        return true;
    }
    bool key(std::string& name) {
        Frame& frame = frames_.back();
        auto& members = frame.value->get_ref<OrderedJson::object_t&>();
        if (const auto at = find_key(frame, members, name)) {
            frame.slot = &(members.begin() + static_cast<std::ptrdiff_t>(*at))->second;
            *frame.slot = nullptr;  // the last value of a repeated key wins, in the first key's place
            return true;
        }
        if (frame.index) frame.index->emplace(name, members.size());
        members.emplace_back(std::move(name), nullptr);
        frame.slot = &members.back().second;
        if (!frame.index && members.size() > kScanKeys) build_index(frame, members);
        return true;
    }
    bool end_object() {
        frames_.pop_back();
        return true;
    }
    bool start_array(std::size_t) {
        if (!enter()) return false;
        OrderedJson* array = put_container(OrderedJson::array());
        frames_.push_back({array, nullptr, nullptr});
        return true;
    }
    bool end_array() {
        frames_.pop_back();
        return true;
    }

    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& error) {
        failed_ = true;
        if (allow_exceptions_) throw error;
        return false;
    }

    bool failed() const { return failed_; }

private:
    struct Frame {
        OrderedJson* value;
        OrderedJson* slot;  // objects: where the value of the last key goes
        std::unique_ptr<std::unordered_map<std::string, std::size_t>> index;
    };

    static std::optional<std::size_t> find_key(const Frame& frame, const OrderedJson::object_t& members,
                                               const std::string& name) {
        if (frame.index) {
            const auto it = frame.index->find(name);
            if (it == frame.index->end()) return std::nullopt;
            return it->second;
        }
        for (std::size_t i = 0; i < members.size(); ++i)
            if ((members.begin() + static_cast<std::ptrdiff_t>(i))->first == name) return i;
        return std::nullopt;
    }

    static void build_index(Frame& frame, const OrderedJson::object_t& members) {
        frame.index = std::make_unique<std::unordered_map<std::string, std::size_t>>();
        frame.index->reserve(members.size() * 2);
        for (std::size_t i = 0; i < members.size(); ++i)
            frame.index->emplace((members.begin() + static_cast<std::ptrdiff_t>(i))->first, i);
    }

    bool enter() {
        if (!limits_) return true;
        return frames_.size() + 1 <= limits_->max_depth;
    }

    // Places a value and answers where it now lives.
    OrderedJson* place(OrderedJson&& value) {
        if (frames_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        Frame& frame = frames_.back();
        if (frame.value->is_array()) {
            auto& items = frame.value->get_ref<OrderedJson::array_t&>();
            items.push_back(std::move(value));
            return &items.back();
        }
        *frame.slot = std::move(value);
        return frame.slot;
    }
    bool put(OrderedJson&& value) {
        place(std::move(value));
        return true;
    }
    OrderedJson* put_container(OrderedJson&& value) { return place(std::move(value)); }

    OrderedJson& root_;
    bool allow_exceptions_;
    std::optional<JsonReadLimits> limits_;
    std::vector<Frame> frames_;
    bool failed_ = false;
};

OrderedJson parse_with(std::string_view text, bool allow_exceptions, bool* ok) {
    OrderedJson root;
    OrderedBuilder builder(root, allow_exceptions, std::nullopt);
    *ok = OrderedJson::sax_parse(text, &builder, OrderedJson::input_format_t::json, true, false) && !builder.failed();
    return root;
}

}  // namespace

OrderedJson parse_ordered_json(std::string_view text) {
    bool ok = false;
    return parse_with(text, true, &ok);
}

OrderedJson parse_ordered_json_or_discarded(std::string_view text) {
    bool ok = false;
    OrderedJson root;
    try {
        root = parse_with(text, false, &ok);
    } catch (const nlohmann::json::exception&) {
        ok = false;
    }
    if (!ok) return OrderedJson(OrderedJson::value_t::discarded);
    return root;
}

std::optional<OrderedJson> read_ordered_json_bounded(std::string_view text, const JsonReadLimits& limits) {
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    OrderedJson root;
    OrderedBuilder builder(root, false, limits);
    bool ok = false;
    try {
        ok = OrderedJson::sax_parse(text.begin(), text.end(), &builder, OrderedJson::input_format_t::json, true, false);
    } catch (const nlohmann::json::exception&) {
        ok = false;
    }
    if (!ok || builder.failed()) return std::nullopt;
    return root;
}

}  // namespace helmdeck
