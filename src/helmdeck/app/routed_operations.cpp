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

Json or_zero(const Json& value) { return value.is_null() ? Json(0) : value; }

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
    t.push_back(logged("verify99", {"verify99"}, false, [](const Translator& tr, const Json& v) {
        const Json status = member(v, {"status"});
        return tr.tr("v99.done", {{"pct", or_zero(member(v, {"gates", "navigable", "percent"}))},
                                  {"n", or_zero(member(v, {"gates", "navigable", "verified"}))},
                                  {"den", or_zero(member(v, {"gates", "navigable", "denominator"}))},
                                  {"status", status.is_null() ? Json("?") : status}});
    }));
    t.push_back(logged("playable_export", {"verify99"}, false, [](const Translator& tr, const Json& v) {
        const Json sha = member(v, {"contentSha256"});
        return tr.tr("v99.export.done",
                     {{"usable", or_zero(member(v, {"stats", "usablePercent"}))},
                      {"verified", or_zero(member(v, {"stats", "verifiedPercent"}))},
                      {"sha", sha.is_string() ? sha.get<std::string>().substr(0, 12) : value_text(sha)}});
    }));
    return t;
}

}  // namespace helmdeck
