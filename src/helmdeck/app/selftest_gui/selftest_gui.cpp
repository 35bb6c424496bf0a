#include "helmdeck/app/selftest_gui/selftest_gui.hpp"

#include <memory>
#include <optional>

#include <QDialog>
#include <QWidget>

#include "helmdeck/app/selftest_gui/selftest_log.hpp"
#include "helmdeck/app/selftest_gui/selftest_steps.hpp"
#include "helmdeck/app/selftest_gui/selftest_switches.hpp"
#include "helmdeck/frame/window_geometry.hpp"
#include "helmdeck/gui/widgets/dialogs.hpp"
#include "helmdeck/gui/widgets/nav_rail.hpp"
#include "helmdeck/questsite/whfetch_operation.hpp"
#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/file_io.hpp"

namespace helmdeck {
namespace {

// The run saves the settings at every page switch, as the window does; the
// file's bytes (or its absence) are kept at the start and put back at the
// end, so a check of the user's own workspace leaves their settings alone.
class SettingsFileKeeper {
public:
    explicit SettingsFileKeeper(std::filesystem::path file) : file_(std::move(file)) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(file_, ec)) original_ = read_file(file_);
    }
    ~SettingsFileKeeper() {
        try {
            std::error_code ec;
            if (original_) {
                if (!std::filesystem::exists(file_, ec) || read_file(file_) != *original_)
                    write_file_atomic(file_, *original_);
            } else {
                std::filesystem::remove(file_, ec);
            }
        } catch (...) {
            // The check's own report is what counts; a file that cannot be put
            // back stays as the check left it.
        }
    }
    SettingsFileKeeper(const SettingsFileKeeper&) = delete;
    SettingsFileKeeper& operator=(const SettingsFileKeeper&) = delete;

private:
    std::filesystem::path file_;
    std::optional<std::string> original_;
};

void apply_geometry(QWidget& window, const std::string& text) {
    const std::optional<WindowGeometry> g = parse_geometry(text);
    if (!g) throw ValueError("--selftest-geometry: not a window geometry: '" + text + "'");
    window.resize(g->width, g->height);
    if (g->x && g->y) window.move(*g->x, *g->y);
}

void run_steps(const SelftestGuiInputs& inputs, SelftestLog& log) {
    const SelftestSwitches switches = read_selftest_switches(inputs.args);

    // 1. The window and its one hub, with the usual start-up.
    HubOptions options;
    if (inputs.hub_options) options = inputs.hub_options();
    else options.services = program_services(inputs.paths);
    auto window = std::make_unique<QWidget>();
    auto* hub = new HelmdeckApp(window.get(), inputs.paths, std::move(options));  // the window's child
    // The scenarios read saved pages only: the tooltip fetch answers "off".
    hub->feature<QuestSiteImports>([] { return std::make_shared<QuestSiteImports>(failing_fetcher("off")); });
    // Nobody watches the screen: a box a page opens is answered at once
    // (closed) and stays in the dialogs' history, where the page step reads it.
    hub->dialogs().set_on_shown([](QDialog& dialog) { dialog.reject(); });
    for (const std::string& geometry : switches.geometries) apply_geometry(*window, geometry);
    window->show();
    settle();
    SelftestRun run{*hub, *window, log, inputs.env};

    // 2-3. Every page, then the world map's zone chooser.
    selftest_pages(run);
    selftest_world_map(run);

    // 4. The switches' values and the mode (not saved).
    const SelftestNumbers numbers = selftest_numbers(switches);
    if (switches.simple) hub->nav()->set_mode(*switches.simple, false);

    // 5-9. The scenarios.
    selftest_shots(run, switches.shots);
    selftest_map_shots(run, numbers.map_ids);
    if (numbers.wh) selftest_wh_import(run, *numbers.wh);
    if (switches.whloc) selftest_wh_locations(run);
    if (switches.route) selftest_route(run);

    // 10. What the pages started (the review page's one-time candidate pass).
    settle_after_work(*hub, SCENARIO_WAIT);

    // 11-14.
    selftest_hydrate(run);
    if (switches.sync) selftest_sync(run);
    if (switches.verify99) selftest_verify99(run);
    if (switches.playable) selftest_playable(run);

    // 15. The window goes, and the hub with it.
    window.reset();
}

}  // namespace

int _selftest_gui(const SelftestGuiInputs& inputs) {
    const SettingsFileKeeper keep_settings(inputs.paths.settings_path);
    SelftestLog log;
    std::error_code ec;
    std::filesystem::create_directories(inputs.paths.logs_dir, ec);
    try {
        run_steps(inputs, log);
    } catch (...) {
        log.line("APP: FAIL " + describe_exception(std::current_exception()));
        log.fail("app");
    }
    bool written = true;
    try {
        log.write(inputs.paths.logs_dir / "selftest_gui.log");
    } catch (const std::exception& e) {
        written = false;
        if (inputs.out) *inputs.out << "selftest_gui.log: " << describe_exception(e) << "\n";
    }
    if (inputs.out) {
        *inputs.out << log.text();
        inputs.out->flush();
    }
    return log.failed() || !written ? 1 : 0;
}

}  // namespace helmdeck
