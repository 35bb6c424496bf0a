/*
 * Keeps route drafts in a keyed record store and adds what is particular to routes: the profile
 * filter, the listing order and the status of a copy. Construction loads the file, so a new store
 * can be queried at once. Both create and duplicate end in upsert, which gives new drafts the same
 * path as edited ones. Listing returns copies, so changing one has no effect until it is passed to
 * upsert.
 */
#include "helmdeck/routes/route_store.hpp"

#include <algorithm>

#include "helmdeck/profiles/personal_profile.hpp"

namespace helmdeck {

std::string RouteRecords::now() { return now_utc(); }

RouteStore::RouteStore(std::filesystem::path file, JsonStoreFile::MoveFunction move)
    : store_(std::move(file), ROUTE_STORE_KIND, "routes", std::move(move)) {
    load();
}

void RouteStore::load() { store_.load(); }

void RouteStore::save() { store_.save(); }

std::vector<RouteDraft> RouteStore::list(const std::optional<std::string>& profile_id) const {
    // Sorting pointers avoids moving whole drafts; they stay valid because the records are not
    // changed before the copying below.
    std::vector<const RouteDraft*> picked;
    for (const auto& r : store_.records())
        if (!profile_id || r.profile_id == *profile_id) picked.push_back(&r);
    std::stable_sort(picked.begin(), picked.end(), [](const RouteDraft* a, const RouteDraft* b) {
        // Times are compared as text, so newest first relies on them sharing a form that sorts
        // chronologically. Two missing times count as equal.
        if (a->updated_utc.empty() || b->updated_utc.empty()) return !a->updated_utc.empty() && b->updated_utc.empty();
        return a->updated_utc > b->updated_utc;
    });
    std::vector<RouteDraft> out;
    for (const auto* r : picked) out.push_back(*r);
    return out;
}

std::optional<RouteDraft> RouteStore::get(const std::string& route_id) const { return store_.get(route_id); }

std::size_t RouteStore::count_for_profile(const std::string& profile_id) const {
    const auto& routes = store_.records();
    return static_cast<std::size_t>(
        std::count_if(routes.begin(), routes.end(), [&](const RouteDraft& r) { return r.profile_id == profile_id; }));
}

RouteDraft RouteStore::upsert(const RouteDraft& route) { return store_.upsert(route); }

RouteDraft RouteStore::create(const std::string& profile_id, const std::string& name, int level_start, int level_end) {
    return upsert(make_route(profile_id, name, level_start, level_end));
}

RouteDraft RouteStore::duplicate(const std::string& route_id, const std::optional<std::string>& name) {
    RouteDraft copy = store_.copy_of(route_id, name);
    // Reset before upsert, so the copy is never stored with the source's status.
    copy.status = "DRAFT";
    return upsert(copy);
}

bool RouteStore::remove(const std::string& route_id) { return store_.remove(route_id); }

std::size_t RouteStore::delete_for_profile(const std::string& profile_id) {
    return store_.remove_if([&](const RouteDraft& r) { return r.profile_id == profile_id; });
}

}  // namespace helmdeck
