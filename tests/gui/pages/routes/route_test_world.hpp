#pragma once
// Shared by the route page tests: the demo world's window with one stored
// profile, the hub's route services, bounded waits and picture helpers.

#include <functional>
#include <string>

#include <QLabel>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include "helmdeck/app/registry/route_pages.hpp"
#include "helmdeck/gui/widgets/datatable/data_table.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"
#include "helmdeck/profiles/profile_store.hpp"
#include "helmdeck/routes/route_store.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/image/image_ops.hpp"
#include "helpers/page_world.hpp"
#include "helpers/qt_app.hpp"

namespace helmdeck::testing_routes {

// Processes events until `done` holds; false after `ms` milliseconds.
inline bool wait_for(const std::function<bool()>& done, int ms = 30000) { return QTest::qWaitFor(done, ms); }

// A player's click on a themed button.
inline void click(ThemedButton* button) {
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
}

// Selects whole rows of a table once it has filled.
inline void select_rows(DataTable& table, std::initializer_list<int> rows) {
    ASSERT_TRUE(wait_for([&] { return !table.filling(); })) << "the table never filled";
    QTableView* view = table.tree();
    view->clearSelection();
    for (int r : rows)
        view->selectionModel()->select(view->model()->index(r, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// The texts of shown word-wrapped labels that are lower than their lines
// need (cut off at the bottom).
inline std::vector<std::string> cut_wrapped_labels(QWidget& root) {
    QCoreApplication::processEvents();
    std::vector<std::string> cut;
    for (QLabel* label : root.findChildren<QLabel*>()) {
        if (!label->isVisibleTo(&root) || !label->wordWrap() || label->text().isEmpty()) continue;
        if (label->height() + 1 < label->heightForWidth(label->width())) cut.push_back(ustr(label->text()));
    }
    return cut;
}

// Zone artwork as the lookup takes it (more than 40000 bytes): a parchment
// gradient with grain, in the package's map folder.
inline void write_artwork(const testing_pages::DemoWorld& world, long long map_id, int w = 1002, int h = 668) {
    std::uint32_t grain = static_cast<std::uint32_t>(map_id) * 2654435761u;
    RgbaImage image(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            grain = grain * 1664525u + 1013904223u;
            const int g = static_cast<int>((grain >> 24) % 24);
            std::uint8_t* p = image.at(x, y);
            p[0] = static_cast<std::uint8_t>(150 + 60 * x / w + g);
            p[1] = static_cast<std::uint8_t>(120 + 50 * y / h + g);
            p[2] = static_cast<std::uint8_t>(70 + g);
            p[3] = 255;
        }
    write_file_atomic(world.map_dir() / (std::to_string(map_id) + ".jpg"), *encode_png(image));
}

// The demo world and its window in one language, with an Orc Shaman
// profile (a profile the demo's official bundle routes) stored and current.
struct RouteWorld {
    testing_pages::DemoWorld world;
    std::unique_ptr<testing_pages::Window> window;
    PersonalProfile profile;

    explicit RouteWorld(const std::string& language = "en") {
        testing_qt::app();
        {
            ProfileStore store(world.paths.workspace / PROFILE_STORE_PATH);
            profile = store.upsert(make_profile("Garrosh", "ORC", "SHAMAN", 1, 12));
        }
        window = std::make_unique<testing_pages::Window>(world.paths, language);
    }
    HelmdeckApp& hub() { return *window->hub; }
    RouteServices services() { return route_services(hub()); }
    // Waits until the hub's runner is free (an operation's result routed).
    bool wait_idle() {
        return wait_for([this] { return !hub().busy(); });
    }
};

}  // namespace helmdeck::testing_routes
