#pragma once
// Shared by the page test folders: include as "helpers/page_world.hpp".
// The generated demo world (repository, game folder, workspace) below a
// scratch folder, the window with its hub over it in a chosen language,
// pictures saved into the build folder, and the check that no caption of
// a page is cut off.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>
#include <gtest/gtest.h>

#include "helmdeck/app/helmdeck_app.hpp"
#include "helmdeck/frame/paths.hpp"
#include "helmdeck/frame/settings.hpp"
#include "helmdeck/gui/theme/theme_text.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"
#include "helpers/probe_runner.hpp"
#include "helpers/scratch_dir.hpp"

namespace helmdeck::testing_pages {

// The demo world, generated fresh. The package folder is a scratch one that
// borrows the source tree's theme, so nothing the program writes into its
// package (map artwork of a source tree) lands in the checkout.
struct DemoWorld {
    ScratchDir dir;
    Paths paths;

    DemoWorld() {
        const auto gen = run_program("fixturegen", {"demo", (dir / "demo").string()});
        EXPECT_EQ(gen.exit_code, 0) << gen.err;
        const std::filesystem::path source(HELMDECK_SOURCE_DIR);
        std::filesystem::create_directories(dir / "pkg/assets");
        std::filesystem::create_directory_symlink(source / "assets/theme", dir / "pkg/assets/theme");
        std::filesystem::copy_file(source / "assets/build_version.json", dir / "pkg/assets/build_version.json");
        // The tile manifest that names the demo client's map tiles.
        std::filesystem::copy_file(source / "assets/zozezod_tiles.json", dir / "pkg/assets/zozezod_tiles.json");
        PathRoots roots;
        roots.kind = BuildKind::SourceTree;
        roots.workspace = dir / "demo/workspace";
        roots.pkg_dir = dir / "pkg";
        roots.repo_root = dir / "demo/repo";
        roots.install_root = roots.workspace;
        roots.wow_cache_env = (dir / "demo/game/Cache/WDB/enUS/questcache.wdb").string();
        paths = Paths::from_roots(roots);
    }
    std::filesystem::path game() const { return dir / "demo/game"; }
    std::filesystem::path map_dir() const { return paths.pkg_dir / "assets" / "maps"; }
};

// The window and its hub, in the given language, in advanced mode unless
// `easy`, with the test's own services and pages when it gives them.
struct Window {
    std::unique_ptr<QWidget> root = std::make_unique<QWidget>();
    HelmdeckApp* hub = nullptr;

    Window(const Paths& paths, const std::string& language, HubOptions options = {}, bool easy = false) {
        {
            Settings settings(paths);
            settings.set(setting::language, language);
            settings.set(setting::easy_mode, easy);
            settings.save();
        }
        options.schedule_startup_scan = false;
        hub = new HelmdeckApp(root.get(), paths, std::move(options));
        root->resize(1400, 880);
        root->show();
        QCoreApplication::processEvents();
    }
    ~Window() {
        if (hub) hub->wait_idle();
        root.reset();
    }
    template <typename P>
    P& show(const std::string& page_id) {
        hub->show_page(page_id);
        QCoreApplication::processEvents();
        auto* page = qobject_cast<P*>(hub->built_page(page_id));
        if (!page) throw std::runtime_error("page " + page_id + " is not of the expected class");
        return *page;
    }
};

// Saves the window's picture as ui_pictures/<name>.png in the build folder.
inline QImage save_picture(QWidget& window, const std::string& name) {
    QCoreApplication::processEvents();
    const QImage image = window.grab().toImage();
    const auto dir = std::filesystem::path(HELMDECK_BIN_DIR).parent_path() / "ui_pictures";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(image.save(QString::fromStdString((dir / (name + ".png")).string()))) << name;
    return image;
}

// The captions below `root` that do not fit their widget as it is laid out
// now: one-line labels, check boxes and buttons, themed buttons, and themed
// buttons that cover one another or leave the window.
inline std::vector<std::string> clipped_captions_now(QWidget& root) {
    std::vector<std::string> clipped;
    for (QLabel* label : root.findChildren<QLabel*>()) {
        if (!label->isVisibleTo(&root) || label->text().isEmpty()) continue;
        // A wrapped label is cut when its lines at its width need more
        // height than it was given.
        if (label->wordWrap()) {
            if (label->heightForWidth(label->width()) > label->height() + 1) clipped.push_back(ustr(label->text()));
            continue;
        }
        if (label->sizeHint().width() > label->width() + 1) clipped.push_back(ustr(label->text()));
    }
    for (QAbstractButton* button : root.findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(&root) || button->text().isEmpty()) continue;
        if (button->sizeHint().width() > button->width() + 1) clipped.push_back(ustr(button->text()));
    }
    for (ThemedButton* button : root.findChildren<ThemedButton*>()) {
        if (!button->isVisibleTo(&root)) continue;
        // The caption with a margin of a few pixels on either side.
        if (QFontMetrics(button->font()).horizontalAdvance(button->text()) + 16 > button->width())
            clipped.push_back(ustr(button->text()));
    }
    // Buttons side by side must not cover one another, nor leave the window.
    std::vector<ThemedButton*> shown;
    for (ThemedButton* button : root.findChildren<ThemedButton*>())
        if (button->isVisibleTo(&root)) shown.push_back(button);
    QWidget* window = root.window();
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const QRect a(shown[i]->mapTo(window, QPoint(0, 0)), shown[i]->size());
        // (A page taller than its window scrolls: only the sides count.)
        if (a.left() < 0 || a.right() > window->width() - 1)
            clipped.push_back("outside the window: " + ustr(shown[i]->text()));
        for (std::size_t j = i + 1; j < shown.size(); ++j) {
            if (shown[i]->parentWidget() != shown[j]->parentWidget()) continue;
            const QRect b(shown[j]->mapTo(window, QPoint(0, 0)), shown[j]->size());
            if (a.intersects(b)) clipped.push_back("overlap: " + ustr(shown[i]->text()) + " / " + ustr(shown[j]->text()));
        }
    }
    // A page laid out wider than its window hides its right part behind a
    // sideways scroll bar.
    for (QScrollArea* area : root.findChildren<QScrollArea*>()) {
        if (!area->isVisibleTo(&root) || !area->widget()) continue;
        if (area->horizontalScrollBar()->maximum() > 0)
            clipped.push_back("wider than its window: " + area->widget()->objectName().toStdString() + " " +
                              std::to_string(area->widget()->width()) + " > " +
                              std::to_string(area->viewport()->width()));
    }
    return clipped;
}

// The same at the window's size.
inline std::vector<std::string> clipped_captions(QWidget& root) { return clipped_captions_now(root); }

// The same at the window's size and, for a page of a window that has a
// minimum size, once more at that minimum size (the window is then given its
// size back); the entries of the second pass begin with "at WxH: ".
inline std::vector<std::string> clipped_captions_at_both_sizes(QWidget& root) {
    std::vector<std::string> clipped = clipped_captions_now(root);
    QWidget* window = root.window();
    if (!window || window == &root || window->minimumSize().isEmpty() || window->size() == window->minimumSize())
        return clipped;
    const QSize size = window->size();
    const QSize smallest = window->minimumSize();
    window->resize(smallest);
    // Labels that ask for a new height once resized lay out again on the
    // next pass.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    const std::string at = "at " + std::to_string(smallest.width()) + "x" + std::to_string(smallest.height()) + ": ";
    for (const std::string& entry : clipped_captions_now(root)) clipped.push_back(at + entry);
    window->resize(size);
    QCoreApplication::processEvents();
    return clipped;
}

inline const std::vector<std::string>& languages() {
    static const std::vector<std::string> all = {"en", "de", "cs"};
    return all;
}

}  // namespace helmdeck::testing_pages
