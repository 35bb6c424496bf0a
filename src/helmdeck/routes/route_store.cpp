#include "helmdeck/routes/route_store.hpp"

#include <algorithm>

#include "helmdeck/profiles/personal_profile.hpp"
#include "helmdeck/support/unicode.hpp"

namespace helmdeck {

RouteStore::RouteStore(std::filesystem::path file, JsonStoreFile::MoveFunction move)
    : file_(std::move(file), ROUTE_STORE_KIND, "routes", std::move(move)) {
    load();
}

void RouteStore::load() {
    routes_.clear();
    for (auto& [id, record] : file_.load()) {
        RouteDraft r = route_from_json(record);
        r.route_id = id;  // the map key is the id
        routes_.push_back(std::move(r));
    }
}

void RouteStore::save() {
    std::vector<std::pair<std::string, Json>> records;
    for (const auto& r : routes_) records.emplace_back(r.route_id, route_to_json(r));
    file_.save(records);
}

void RouteStore::save_or_restore(const std::vector<RouteDraft>& before) {
    try {
        save();
    } catch (...) {
        routes_ = before;  // memory stays what the file holds
        throw;
    }
}

std::vector<RouteDraft> RouteStore::list(const std::optional<std::string>& profile_id) const {
    std::vector<const RouteDraft*> picked;
    for (const auto& r : routes_)
        if (!profile_id || r.profile_id == *profile_id) picked.push_back(&r);
    std::stable_sort(picked.begin(), picked.end(), [](const RouteDraft* a, const RouteDraft* b) {
        if (a->updated_utc.empty() || b->updated_utc.empty()) return !a->updated_utc.empty() && b->updated_utc.empty();
        return a->updated_utc > b->updated_utc;
    });
    std::vector<RouteDraft> out;
    for (const auto* r : picked) out.push_back(*r);
    return out;
}

std::optional<RouteDraft> RouteStore::get(const std::string& route_id) const {
    for (const auto& r : routes_)
        if (r.route_id == route_id) return r;
    return std::nullopt;
}

std::size_t RouteStore::count_for_profile(const std::string& profile_id) const {
    return static_cast<std::size_t>(
        std::count_if(routes_.begin(), routes_.end(), [&](const RouteDraft& r) { return r.profile_id == profile_id; }));
}

RouteDraft RouteStore::upsert(const RouteDraft& route) {
    RouteDraft stored = route;
    if (stored.route_id.empty()) stored.route_id = new_route_id();
    stored.updated_utc = now_utc();
    if (stored.created_utc.empty()) stored.created_utc = stored.updated_utc;
    const std::vector<RouteDraft> before = routes_;
    const auto it = std::find_if(routes_.begin(), routes_.end(),
                                 [&](const RouteDraft& r) { return r.route_id == stored.route_id; });
    if (it != routes_.end())
        *it = stored;
    else
        routes_.push_back(stored);
    save_or_restore(before);
    return stored;
}

RouteDraft RouteStore::create(const std::string& profile_id, const std::string& name, int level_start, int level_end) {
    return upsert(make_route(profile_id, name, level_start, level_end));
}

RouteDraft RouteStore::duplicate(const std::string& route_id, const std::optional<std::string>& name) {
    const auto source = get(route_id);
    if (!source) throw KeyError(route_id);
    RouteDraft copy = *source;
    copy.route_id = new_route_id();
    copy.name = unicode::trim(name ? *name : source->name + " (copy)");
    copy.status = "DRAFT";
    copy.created_utc = now_utc();
    return upsert(copy);
}

bool RouteStore::remove(const std::string& route_id) {
    const auto it =
        std::find_if(routes_.begin(), routes_.end(), [&](const RouteDraft& r) { return r.route_id == route_id; });
    if (it == routes_.end()) return false;
    const std::vector<RouteDraft> before = routes_;
    routes_.erase(it);
    save_or_restore(before);
    return true;
}

std::size_t RouteStore::delete_for_profile(const std::string& profile_id) {
    const std::vector<RouteDraft> before = routes_;
    const auto removed = std::erase_if(routes_, [&](const RouteDraft& r) { return r.profile_id == profile_id; });
    if (removed > 0) save_or_restore(before);
    return removed;
}

}  // namespace helmdeck
