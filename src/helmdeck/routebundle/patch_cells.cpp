/*
 * Maps route cells to the patch tags found in their routes, from a parsed bundle or straight from
 * a file, and caches the map of one file. Both ways end in add_route, which keeps only routes that
 * have a cell and at least one tag.
 */
#include "helmdeck/routebundle/patch_cells.hpp"

#include "helmdeck/routebundle/bundle_stream.hpp"
#include "helmdeck/routebundle/patch_tags.hpp"

namespace helmdeck {

std::set<std::string> route_patch_tags(const OrderedJson& route, std::string_view raw) {
    // An escape can spell a tag's characters differently, so raw text is searched only when it has
    // no backslash; otherwise the parsed route is written out anew and searched.
    if (!raw.empty() && raw.find('\\') == std::string_view::npos) return patch_tags_in(raw);
    return patch_tags_in(canonical_json(route));
}

namespace {

void add_route(PatchCells& cells, const OrderedJson& route, std::string_view raw) {
    const std::optional<RouteCell> cell = route_cell(route);
    if (!cell) return;
    std::set<std::string> tags = route_patch_tags(route, raw);
    // A later tagged route of the same cell replaces the earlier tags; an untagged one leaves
    // them.
    if (!tags.empty()) cells[*cell] = std::move(tags);
}

}  // namespace

PatchCells patch_cells(const OrderedJson& bundle) {
    PatchCells cells;
    if (!bundle.is_object()) return cells;
    const auto routes = bundle.find("routes");
    if (routes == bundle.end() || !routes->is_array()) return cells;
    for (const OrderedJson& route : *routes) add_route(cells, route, {});
    return cells;
}

PatchCells patch_cells_of_file(const std::filesystem::path& bundle) {
    PatchCells cells;
    BundleVisitor v;
    // Most routes carry no tag: a route whose text has no escape and no tag
    // is passed over without being parsed.
    v.raw_route = [&cells, &bundle](std::string_view raw) {
        if (raw.find('\\') == std::string_view::npos && patch_tags_in(raw).empty()) return;
        OrderedJson route;
        try {
            route = OrderedJson::parse(raw.begin(), raw.end());
        } catch (const OrderedJson::exception& e) {
            throw RouteBundleError(bundle.string() + ": not JSON: " + e.what());
        }
        add_route(cells, route, raw);
    };
    visit_bundle_file(bundle, v);
    return cells;
}

std::shared_ptr<const PatchCells> PatchCellCache::cells(const std::filesystem::path& bundle) {
    // Taken before reading: if the file changes meanwhile, the older stamp no longer matches and
    // the next call reads again.
    const FileStamp stamp = file_stamp(bundle);
    {
        std::lock_guard lock(mutex_);
        if (cells_ && path_ == bundle && stamp_.size == stamp.size && stamp_.mtime_ns == stamp.mtime_ns) return cells_;
    }
    // Built outside the lock, so other callers do not wait; two may build at once, and the last
    // stored stays.
    auto fresh = std::make_shared<const PatchCells>(patch_cells_of_file(bundle));
    std::lock_guard lock(mutex_);
    path_ = bundle;
    stamp_ = stamp;
    cells_ = fresh;
    return fresh;
}

}  // namespace helmdeck
