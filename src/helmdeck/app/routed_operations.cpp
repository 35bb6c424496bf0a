// Operations whose work later services provide. Until a service lands, its
// operation can only be started through the hub's general start (by a page
// or a test); its routing and success log line are already fixed here, and
// the descriptor moves beside its feature with the service.

#include "helmdeck/app/operation_table.hpp"
#include "helmdeck/frame/translation.hpp"
#include "helmdeck/support/json/value_text.hpp"

namespace helmdeck {

namespace {

// The member at a dotted path, or none.
Json member(const Json& value, std::initializer_list<const char*> path) {
    const Json* at = &value;
    for (const char* key : path) {
        if (!at->is_object() || !at->contains(key)) return nullptr;
        at = &(*at)[key];
    }
    return *at;
}

// A descriptor whose success logs what `line` makes of the JSON value.
OperationDescriptor logged(std::string name, std::vector<std::string> pages, bool keep,
                           std::function<std::string(const Translator&, const Json&)> line) {
    OperationDescriptor d;
    d.name = std::move(name);
    d.result_pages = std::move(pages);
    d.keep_result = keep;
    if (line)
        d.on_success = [line](OperationHost& host, const OpResult& result) {
            if (const std::optional<Json> value = json_value(result.value))
                host.log(line(host.translator(), *value));
        };
    return d;
}

}  // namespace

OperationTable routed_only_operations() {
    OperationTable t;
    t.push_back(logged("release", {"release"}, true, [](const Translator&, const Json& v) {
        return "Release ZIP: " + value_text(member(v, {"zipPath"})) +
               " verify=" + (json_truthy(member(v, {"verify", "ok"})) ? "OK" : "FAIL");
    }));
    return t;
}

}  // namespace helmdeck
