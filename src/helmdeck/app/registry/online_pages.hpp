#pragma once
// What the online pages are handed of the hub (online_pages.cpp).

#include <memory>

#include "helmdeck/gui/pages/online/conflicts_page.hpp"
#include "helmdeck/online/online_stats.hpp"

namespace helmdeck {

// The changes page's and the new-quests page's services over the views.
ConflictsPageServices conflicts_page_services(const std::shared_ptr<OnlineViews>& views);

}  // namespace helmdeck
