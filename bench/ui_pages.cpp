// The window thread's longest step, offscreen on the demo world: for every
// page id of the registry (the simple-mode substitutes as "<id>_easy",
// shown with the simple mode on) its first opening and a later showing, the table replace at 20,000
// rows, and the start-up's first paint. A step is one event handled by the
// application (timed in notify, outermost only) or the navigation call
// itself; after a page is shown the loop runs until the runner is idle and
// nothing has been handled for a while, so that chunked fills, results
// coming back from the worker and the paint all count.
//
// Each run is a fresh process over a freshly generated demo world; the
// figures printed are the medians over HELMDECK_BENCH_RUNS runs (3 by
// default), in milliseconds without a unit:
//
//     page <id> first <n> again <n>
//     table replace <n>
//     first paint <n>
//
// The page a window opens with is built while starting (first paint counts
// it), so its first opening is measured in a second process that starts on
// another page. The first paint is the program's own start-up
// (run_helmdeck) over the demo world; the pages' window is set up as it
// sets its window up. Run by hand; HELMDECK_BENCH_TRACE=1 names every step
// over a frame on standard error.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <unistd.h>

#include "helmdeck/app/helmdeck_app.hpp"
#include "helmdeck/app/page_registry.hpp"
#include "helmdeck/app/read_ahead.hpp"
#include "helmdeck/app/startup.hpp"
#include "helmdeck/frame/known_settings.hpp"
#include "helmdeck/frame/paths.hpp"
#include "helmdeck/frame/settings.hpp"
#include "helmdeck/gui/pages/funnel_application.hpp"
#include "helmdeck/gui/widgets/datatable/data_table.hpp"
#include "helmdeck/gui/widgets/nav_rail.hpp"
#include "helmdeck/platform/process.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace helmdeck;

const Clock::time_point process_start = Clock::now();

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// The application that times every outermost event it handles.
class StepClock : public FunnelApplication {
public:
    using FunnelApplication::FunnelApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        if (depth_ > 0) return FunnelApplication::notify(receiver, event);
        ++depth_;
        const auto t0 = Clock::now();
        const bool handled = FunnelApplication::notify(receiver, event);
        const double ms = ms_since(t0);
        --depth_;
        if (trace_ && ms > 16)
            std::fprintf(stderr, "  step %.1f ms: event %d to %s\n", ms, static_cast<int>(event->type()),
                         receiver ? receiver->metaObject()->className() : "?");
        longest_ = std::max(longest_, ms);
        if (ms > 0.2) last_work_ = Clock::now();
        return handled;
    }

    // Times one direct call as a step of its own (the events it sends inside are part of it).
    void step(const std::function<void()>& call) {
        ++depth_;
        const auto t0 = Clock::now();
        call();
        const double ms = ms_since(t0);
        if (trace_ && ms > 16) std::fprintf(stderr, "  step %.1f ms: the call\n", ms);
        longest_ = std::max(longest_, ms);
        last_work_ = Clock::now();
        --depth_;
    }
    // Runs the loop until `done` holds and nothing worth a step was handled
    // for `quiet`, at most `cap`.
    void settle(const std::function<bool()>& done, std::chrono::milliseconds quiet = std::chrono::milliseconds(400),
                std::chrono::milliseconds cap = std::chrono::seconds(20)) {
        const auto begin = Clock::now();
        while (Clock::now() - begin < cap) {
            processEvents(QEventLoop::AllEvents, 5);
            if (done() && Clock::now() - last_work_ > quiet) break;
            ::usleep(500);
        }
    }
    void reset() { longest_ = 0; }
    double longest() const { return longest_; }

    // HELMDECK_BENCH_TRACE set: every step over a frame is named on standard error.
    void trace(const std::string& what) {
        if (trace_) std::fprintf(stderr, "%s\n", what.c_str());
    }

private:
    const bool trace_ = !qEnvironmentVariableIsEmpty("HELMDECK_BENCH_TRACE");
    int depth_ = 0;
    double longest_ = 0;
    Clock::time_point last_work_ = Clock::now();
};

std::string bin(const std::string& name) { return std::string(HELMDECK_BIN_DIR) + "/" + name; }

// The demo world below `dir`, as the page tests lay it out: the package
// folder is a scratch one that borrows the source tree's theme.
Paths demo_paths(const std::filesystem::path& dir) {
    PathRoots roots;
    roots.kind = BuildKind::SourceTree;
    roots.workspace = dir / "demo/workspace";
    roots.pkg_dir = dir / "pkg";
    roots.repo_root = dir / "demo/repo";
    roots.install_root = roots.workspace;
    roots.wow_cache_env = (dir / "demo/game/Cache/WDB/enUS/questcache.wdb").string();
    return Paths::from_roots(roots);
}

bool make_demo_world(const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string command = bin("fixturegen") + " demo " + (dir / "demo").string() + " >/dev/null";
    if (std::system(command.c_str()) != 0) return false;
    const fs::path source(HELMDECK_SOURCE_DIR);
    fs::create_directories(dir / "pkg/assets");
    fs::create_directory_symlink(source / "assets/theme", dir / "pkg/assets/theme");
    fs::copy_file(source / "assets/build_version.json", dir / "pkg/assets/build_version.json");
    fs::copy_file(source / "assets/zozezod_tiles.json", dir / "pkg/assets/zozezod_tiles.json");
    return true;
}

void prepare_settings(const Paths& paths, const std::string& start_page) {
    Settings settings(paths);
    settings.set(setting::language, std::string("en"));
    settings.set(setting::easy_mode, false);
    settings.set(setting::nav_selection, start_page);
    settings.save();
}

// ---- child: pages ----------------------------------------------------------

int child_pages(int argc, char** argv, const std::filesystem::path& dir, const std::string& start_page,
                const std::vector<std::string>& ids) {
    const Paths paths = demo_paths(dir);
    prepare_settings(paths, start_page);
    // As the program starts: its services, and what the first pages read
    // of them read ahead while the toolkit starts.
    HubOptions options;
    options.services = program_services(paths);
    options.schedule_startup_scan = false;
    ReadAhead read_ahead(options.services);
    StepClock app(argc, argv);
    auto root = std::make_unique<QWidget>();
    auto* hub = new HelmdeckApp(root.get(), paths, std::move(options));
    read_ahead.game_data(hub->game_data_shared());
    root->resize(1400, 880);
    root->show();
    const auto idle = [hub] { return !hub->busy(); };
    app.settle(idle, std::chrono::milliseconds(800));

    // A substitute's id is "<id>_easy": its page id, shown in simple mode.
    // The mode is switched outside the timed step.
    const auto page_of = [](const std::string& view) {
        const bool easy = view.size() > EASY_SUFFIX.size() && view.ends_with(EASY_SUFFIX);
        return std::pair(easy ? view.substr(0, view.size() - EASY_SUFFIX.size()) : view, easy);
    };
    const auto show = [&](const std::string& view) {
        const auto [page_id, easy] = page_of(view);
        if (hub->nav()->easy_mode() != easy) {
            hub->set_easy_mode(easy);
            app.settle(idle, std::chrono::milliseconds(150));
        }
        app.reset();
        app.step([&] { hub->show_page(page_id); });
        app.settle(idle);
    };
    std::map<std::string, double> first, again;
    for (const auto& id : ids) {
        app.trace("first " + id);
        show(id);
        first[id] = app.longest();
    }
    for (const auto& id : ids) {
        // A later showing: another page is in front first.
        hub->show_page(id == "log" ? "settings" : "log");
        app.settle(idle, std::chrono::milliseconds(150));
        app.trace("again " + id);
        show(id);
        again[id] = app.longest();
    }
    for (const auto& id : ids) std::printf("page %s first %.1f again %.1f\n", id.c_str(), first[id], again[id]);
    hub->wait_idle();
    root.reset();
    return 0;
}

// ---- child: table replace --------------------------------------------------

std::vector<TableRow> table_rows(int n) {
    static const char* const zones[] = {"Elwynn Forest", "Durotar", "Westfall", "Mulgore", "Duskwood", "Ashenvale"};
    std::vector<TableRow> out;
    out.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        OrderedJson v{{"qid", 100 + i},
                      {"name", "Quest number " + std::to_string((i * 7919) % n)},
                      {"zone", zones[i % 6]},
                      {"minLevel", i % 60},
                      {"questLevel", 1 + i % 60},
                      {"status", i % 3 ? "AVAILABLE" : "RECOMMENDED"}};
        if (i % 11 == 0) v.erase("minLevel");
        out.emplace_back(std::move(v), i % 5 == 0 ? std::vector<std::string>{"warn"} : std::vector<std::string>{});
    }
    return out;
}

int child_table(int argc, char** argv) {
    StepClock app(argc, argv);
    const auto data = table_rows(20000);
    double fill = 0, replace = 0;
    for (int chunk : {150, 400, 2000}) {
        DataTable table(nullptr, {{"qid", "QID", 60}, {"name", "Quest", 210}, {"zone", "Zone", 110},
                                  {"minLevel", "Min lvl", 55}, {"questLevel", "Level", 50}, {"status", "Status", 130}});
        table.chunk = chunk;
        table.tag_configure("warn", QColor("#3a2a10"));
        table.resize(900, 700);
        table.show();
        app.settle([] { return true; }, std::chrono::milliseconds(100));
        // The kept sort key makes the replace sort too, as it does on a page.
        table.sort_by("name");
        app.settle([&] { return !table.filling(); }, std::chrono::milliseconds(100));
        for (int round = 0; round < 3; ++round) {
            auto fresh = data;  // the page builds its rows and hands them over
            app.reset();
            app.step([&] { table.set_rows(std::move(fresh)); });
            app.settle([&] { return !table.filling(); }, std::chrono::milliseconds(100));
            (round == 0 ? fill : replace) = std::max(round == 0 ? fill : replace, app.longest());
            if (table.rows().size() != data.size()) return 1;
        }
    }
    std::printf("table fill %.1f\ntable replace %.1f\n", fill, replace);
    return 0;
}

// ---- child: first paint ----------------------------------------------------

class FirstPaint : public QObject {
public:
    FirstPaint(QWidget* window, const char* label) : window_(window), label_(label) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            // After this paint pass, children included.
            QTimer::singleShot(0, [label = label_] {
                std::printf("%s %.1f\n", label, ms_since(process_start));
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
        return false;
    }

private:
    QWidget* window_;
    const char* label_;
    bool seen_ = false;
};

int child_first_paint(int argc, char** argv, const std::filesystem::path& dir, bool bare) {
    const Paths paths = demo_paths(dir);
    prepare_settings(paths, "home");
    if (bare) {
        // A bare window of the same size, for reading the figure against the toolkit's own cost.
        FunnelApplication app(argc, argv);
        QWidget root;
        root.resize(1400, 880);
        FirstPaint watch(&root, "first paint bare");
        root.show();
        return QApplication::exec();
    }
    // The program's own start-up over the demo world, until its window first paints.
    const std::map<std::string, std::string> env = {
        {"HELMDECK_WORKSPACE", paths.workspace.string()},
        {"WAYLOFT_REPO", (dir / "demo/repo").string()},
        {"WAYLOFT_WOW_CACHE", (dir / "demo/game/Cache/WDB/enUS/questcache.wdb").string()},
        {"HOME", dir.string()},
    };
    StartupSeams seams;
    seams.env = [env](const std::string& name) -> std::optional<std::string> {
        const auto it = env.find(name);
        return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    std::unique_ptr<FirstPaint> watch;
    seams.after_start = [&watch](HelmdeckApp& hub) { watch = std::make_unique<FirstPaint>(hub.root(), "first paint"); };
    const StartupOutcome outcome = run_helmdeck(argc, argv, seams);
    return outcome.code;
}

// ---- parent ----------------------------------------------------------------

// Runs this program with `args` and returns its standard output.
std::string run_self(const std::vector<std::string>& args) {
    SystemProcessRunner runner;
    ProcessRequest request;
    request.program = std::filesystem::read_symlink("/proc/self/exe");
    request.args = args;
    const ProcessResult result = runner.run(request);
    if (result.exit_code != 0) std::fprintf(stderr, "run %s failed: %s\n", args.front().c_str(), result.err.c_str());
    return result.out;
}

double median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Collects "<name words> <n>" figures of one child's output: the words up to
// each number name it ("page home first", "table replace").
void collect(const std::string& out, std::map<std::string, std::vector<double>>& into) {
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string word, name;
        while (words >> word) {
            char* end = nullptr;
            const double value = std::strtod(word.c_str(), &end);
            if (end != word.c_str() && *end == '\0') {
                into[name].push_back(value);
                // "page <id> first <n> again <n>": the id stays in the name.
                const auto space = name.rfind(' ');
                name = space == std::string::npos ? std::string() : name.substr(0, space);
            } else {
                name += (name.empty() ? "" : " ") + word;
            }
        }
    }
}

int parent(int runs) {
    namespace fs = std::filesystem;
    const fs::path base = fs::temp_directory_path() / ("hk_bench_ui_pages_" + std::to_string(::getpid()));
    std::map<std::string, std::vector<double>> figures;
    // Every page id of the registry, the substitutes last (one switch of the mode).
    std::vector<std::string> ids;
    for (auto id : PAGE_IDS) ids.emplace_back(id);
    const PageRegistry registry = default_page_registry();
    for (auto id : PAGE_IDS)
        if (const auto it = registry.find(id); it != registry.end() && it->second.easy_factory)
            ids.push_back(std::string(id) + std::string(EASY_SUFFIX));
    const std::string last_plain(PAGE_IDS.back());
    std::string others;
    for (std::size_t i = 1; i < ids.size(); ++i) others += (others.empty() ? "" : ",") + ids[i];
    for (int run = 0; run < runs; ++run) {
        const fs::path world = base / ("run" + std::to_string(run));
        if (!make_demo_world(world)) {
            std::fprintf(stderr, "fixturegen demo failed\n");
            return 1;
        }
        // Every page but the first from a window that opened on the first,
        // then the first from a fresh world that opened on another.
        collect(run_self({"--pages", world.string(), ids.front(), others}), figures);
        const fs::path world2 = base / ("run" + std::to_string(run) + "b");
        make_demo_world(world2);
        collect(run_self({"--pages", world2.string(), last_plain, ids.front()}), figures);
        collect(run_self({"--table"}), figures);
        collect(run_self({"--first-paint", world.string()}), figures);
        collect(run_self({"--first-paint-bare", world.string()}), figures);
        fs::remove_all(world);
        fs::remove_all(world2);
    }
    fs::remove_all(base);
    for (const auto& id : ids)
        std::printf("page %s first %.0f again %.0f\n", id.c_str(), median(figures["page " + id + " first"]),
                    median(figures["page " + id + " again"]));
    std::printf("table replace %.0f\n", median(figures["table replace"]));
    std::printf("first paint %.0f\n", median(figures["first paint"]));
    // The same figures of the reference cases.
    std::printf("table fill %.0f\n", median(figures["table fill"]));
    std::printf("bare window first paint %.0f\n", median(figures["first paint bare"]));
    return 0;
}

std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) out.push_back(item);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 4 && args[0] == "--pages") return child_pages(argc, argv, args[1], args[2], split(args[3]));
    if (args.size() == 1 && args[0] == "--table") return child_table(argc, argv);
    if (args.size() == 2 && args[0] == "--first-paint") return child_first_paint(argc, argv, args[1], false);
    if (args.size() == 2 && args[0] == "--first-paint-bare") return child_first_paint(argc, argv, args[1], true);
    const char* runs = std::getenv("HELMDECK_BENCH_RUNS");
    return parent(runs ? std::max(1, std::atoi(runs)) : 3);
}
