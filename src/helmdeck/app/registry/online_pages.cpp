// The registry entries of the online pages: the Online databases page and
// the changes-and-conflicts page, and what each is handed of the hub (the
// hub's one cache of the online statistics, its online check).

#include <stdexcept>

#include "helmdeck/app/helmdeck_app.hpp"
#include "helmdeck/app/registry/online_pages.hpp"
#include "helmdeck/app/page_registry.hpp"
#include "helmdeck/gui/pages/online/conflicts_page.hpp"
#include "helmdeck/gui/pages/online/online_page.hpp"

namespace helmdeck {

namespace {

std::shared_ptr<OnlineViews> views_of(HelmdeckApp& hub) {
    if (hub.services().online_views) return hub.services().online_views;
    return OnlineViews::of(hub.paths());
}

OnlinePageServices online_page_services(HelmdeckApp& hub) {
    const std::shared_ptr<OnlineViews> views = views_of(hub);
    OnlinePageServices s;
    s.summary = [views] { return views->summary(); };
    s.rows = [views] { return views->rows(); };
    s.state_dir = hub.paths().state_dir;
    s.start_check = [&hub] { hub.start_online_check(); };
    return s;
}

}  // namespace

ConflictsPageServices conflicts_page_services(const std::shared_ptr<OnlineViews>& views) {
    ConflictsPageServices s;
    s.summary = [views] { return views->summary(); };
    s.changes = [views] { return views->changes(); };
    s.rows = [views] { return views->rows(); };
    s.wdb_changed = [views] { return views->wdb_changed(); };
    return s;
}

void register_online_pages(PageRegistry& registry) {
    registry["online"].factory = [](QWidget* parent, HelmdeckApp& hub) -> Page* {
        return make_page<OnlinePage>(parent, hub, online_page_services(hub));
    };
    registry["conflicts"].factory = [](QWidget* parent, HelmdeckApp& hub) -> Page* {
        return make_page<ConflictsPage>(parent, hub, conflicts_page_services(views_of(hub)));
    };
}

}  // namespace helmdeck
