// The hub reads its workspace again after a restore has replaced its files.

#include "helmdeck/app/helmdeck_app.hpp"
#include "helmdeck/gui/widgets/header.hpp"
#include "helmdeck/gui/widgets/nav_rail.hpp"
#include "helmdeck/gui/widgets/status_bar.hpp"

namespace helmdeck {

void HelmdeckApp::reload_workspace_state() {
    // Called on the window thread between operations: no work holds a store.
    settings_->reload(paths_);
    hold_workspace(false);
    tr_.init_from_settings(*settings_);
    // Everything held over a workspace file is dropped here and read again
    // on its next use: the hub's own stores below, and every feature service
    // at once (each is made again by its accessor), so that a store added
    // later cannot be forgotten.
    {
        std::lock_guard lock(features_mutex_);
        features_.clear();
    }
    profiles_.reset();
    routes_.reset();
    corrections_.reset();
    jobs_.reset();
    datasync_.reset();
    quest_index_.reset();
    coverage_.reset();
    nav_->relabel();
    header_->relabel();
    status_->relabel();
    // Pages keep what they read of the old state: all are built again.
    pages_.clear();
    active_view_.reset();
    log_view_ = nullptr;
    show_page(active_.value_or("home"));
    refresh_header();
    log("Workspace state read again from the restored files");
}

void HelmdeckApp::hold_workspace(bool held) {
    settings_->hold_saves(held);
    nav_->setEnabled(!held);
    page_host_->setEnabled(!held);
}

bool HelmdeckApp::workspace_held() const { return settings_->saves_held(); }

}  // namespace helmdeck
