/*
 * Gives the tests a real hub in a window over a temporary workspace, with fakes at two places: the
 * pages and the work of the operations. A test makes its Paths, writes settings if it needs them,
 * chooses HubOptions and hands them to Window, which keeps the hub until the test ends. The fake
 * pages record what is routed to them, and work placed in a FakeWorkSlot runs instead of an
 * operation's own. After a start, the test waits for the hub's routing signal before it looks at
 * results.
 */
#include "hub_support.hpp"

#include <QApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "helmdeck/frame/settings.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helpers/qt_app.hpp"

namespace helmdeck::hubtest {

Paths workspace_paths(const std::filesystem::path& root) {
    PathRoots roots;
    roots.kind = BuildKind::SourceTree;
    roots.workspace = root / "workspace";
    // Two levels above the fixtures: /s/tests/fixtures gives /s.
    roots.pkg_dir = std::filesystem::path(HELMDECK_FIXTURES_DIR).parent_path().parent_path();
    roots.repo_root = root / "repo";
    roots.install_root = roots.workspace;
    return Paths::from_roots(roots);
}

void write_settings(const Paths& paths, const Json& members) {
    Settings settings(paths);
    for (const auto& [key, value] : members.items()) settings.store(key, value);
    settings.save();
}

Json read_settings(const Paths& paths) { return Json::parse(read_file(paths.settings_path)); }

// Flushes first, so a change still held in memory is in the file when it is read.
Json read_settings_flushed(HelmdeckApp& hub, const Paths& paths) {
    hub.settings().flush();
    return read_settings(paths);
}

// Starts from the default registry, so pages not named in `ids` keep their real factories. Builds
// are counted per view: "home" and its easy form "home_easy" have separate counts.
PageRegistry fake_registry(const std::vector<std::string>& ids, std::shared_ptr<BuildCounter> counter,
                           const std::vector<std::string>& ops) {
    PageRegistry registry = default_page_registry();
    for (const std::string& id : ids) {
        PageEntry& entry = registry[id];
        auto make = [counter](std::string view) {
            return [counter, view](QWidget* parent, HelmdeckApp& app) -> Page* {
                ++counter->builds[view];
                return make_page<FakePage>(parent, app, view);
            };
        };
        entry.factory = make(id);
        if (has_easy_substitute(id)) entry.easy_factory = make(id + "_easy");
        for (const std::string& op : ops) {
            entry.on_result[op] = [op](Page& page, const OpResult&) {
                static_cast<FakePage&>(page).received.push_back("ok:" + op);
            };
            entry.on_failure[op] = [op](Page& page, const OpResult&) {
                static_cast<FakePage&>(page).received.push_back("fail:" + op);
            };
        }
    }
    return registry;
}

HubOptions quiet_options(PageRegistry registry) {
    HubOptions options;
    options.pages = std::move(registry);
    options.schedule_startup_scan = false;
    return options;
}

std::function<OperationTable(HelmdeckApp&)> with_fake_work(std::shared_ptr<FakeWorkSlot> slot) {
    return [slot](HelmdeckApp& hub) {
        OperationTable table = hub_operation_table(hub);
        for (OperationDescriptor& d : table) {
            // Copied before d.launch is replaced; the wrapper would otherwise call itself.
            auto launch = d.launch;
            auto text = d.start_text;
            d.launch = [slot, launch](OperationHost& host, const OperationArgs& args) -> std::optional<OperationLaunch> {
                // Cleared at each launch, so an operation with real work does not show the label
                // of an earlier fake. The start text reads `taken` and so relies on launch having
                // run first.
                slot->taken.reset();
                if (slot->next) {
                    slot->taken = std::move(slot->next);
                    slot->next.reset();
                    return OperationLaunch{slot->taken->work, {}};
                }
                if (!launch) return std::nullopt;
                return launch(host, args);
            };
            d.start_text = [slot, text, name = d.name](const Translator& tr, const OperationArgs& args) {
                if (slot->taken) {
                    const FakeWork& fake = *slot->taken;
                    return OperationStartText{fake.label, fake.detail,
                                              fake.log_line.empty() ? name + " started" : fake.log_line};
                }
                return text ? text(tr, args) : OperationStartText{};
            };
        }
        return table;
    };
}

bool start_fake(HelmdeckApp& hub, FakeWorkSlot& slot, const std::string& name, FakeWork work) {
    slot.next = std::move(work);
    const bool started = hub.start(name);
    // If the hub refuses the start, launch never takes the work, and a later operation would pick
    // it up.
    slot.next.reset();
    return started;
}

Window::Window(const Paths& paths, HubOptions options) {
    hub = new HelmdeckApp(root.get(), paths, std::move(options));
    root->show();
}

Window::~Window() {
    // Running work must end first, because deleting the root widget deletes the hub, its child.
    if (hub) hub->wait_idle();
    root.reset();
}

bool wait_routed(HelmdeckApp& hub) {
    // The spy sees only signals sent after this line, so call it straight after the start. It
    // gives up after 30 seconds and returns false.
    QSignalSpy spy(&hub, &HelmdeckApp::operation_routed);
    return spy.wait(30000);
}

}  // namespace helmdeck::hubtest
