#pragma once
// The file of all personal route drafts, "state/personal_routes.json":
// {kind, schemaVersion, routes: {id: draft}}, written like the profile
// store. The store accepts any draft; route validation judges them.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "helmdeck/support/store/keyed_record_store.hpp"
#include "helmdeck/routes/route_draft.hpp"

namespace helmdeck {

inline constexpr const char* ROUTE_STORE_KIND = "WAYLOFT_PERSONAL_ROUTES";
// The store's place below the workspace folder.
inline constexpr const char* ROUTE_STORE_PATH = "state/personal_routes.json";

// How a route draft is kept in the store's file.
struct RouteRecords {
    static std::string& id(RouteDraft& r) { return r.route_id; }
    static const std::string& id(const RouteDraft& r) { return r.route_id; }
    static RouteDraft from_json(const Json& j) { return route_from_json(j); }
    static Json to_json(const RouteDraft& r) { return route_to_json(r); }
    static std::string new_id() { return new_route_id(); }
    static std::string now();
};

class RouteStore {
public:
    explicit RouteStore(std::filesystem::path file, JsonStoreFile::MoveFunction move = {});

    void load();
    void save();

    // All drafts, or those of one profile, newest updatedUtc first (a
    // missing time last); equal times keep the store's order.
    std::vector<RouteDraft> list(const std::optional<std::string>& profile_id = std::nullopt) const;
    std::optional<RouteDraft> get(const std::string& route_id) const;
    std::size_t count_for_profile(const std::string& profile_id) const;
    // Gives a missing id a fresh one, stamps updatedUtc (and createdUtc when
    // missing), stores, saves and returns the stored copy.
    RouteDraft upsert(const RouteDraft& route);
    RouteDraft create(const std::string& profile_id, const std::string& name, int level_start, int level_end);
    // A deep copy under a fresh id, named `name` or "<name> (copy)", status
    // "DRAFT", new createdUtc; share marks travel along. KeyError when unknown.
    RouteDraft duplicate(const std::string& route_id, const std::optional<std::string>& name = std::nullopt);
    // Removes and saves; false (and nothing written) when unknown.
    bool remove(const std::string& route_id);
    // Removes every draft of the profile, saving once when any went; their number.
    std::size_t delete_for_profile(const std::string& profile_id);

    const std::filesystem::path& file() const { return store_.file(); }

private:
    KeyedRecordStore<RouteDraft, RouteRecords> store_;
};

}  // namespace helmdeck
