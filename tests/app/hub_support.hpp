#pragma once
// Shared helpers of the hub tests: the one QApplication, a private
// workspace per test, fake pages that record what the hub asks of them, and
// a hub built over that workspace.

#include "helpers/scratch_dir.hpp"
#include <any>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "helmdeck/app/helmdeck_app.hpp"
#include "helmdeck/app/operation_table.hpp"
#include "helmdeck/frame/paths.hpp"
#include "helmdeck/gui/pages/page.hpp"

namespace helmdeck::hubtest {

// A fresh empty folder for the calling test, removed by the destructor.
using TempDir = ScratchDir;

// The paths of a workspace below `root` (the package is the source tree).
Paths workspace_paths(const std::filesystem::path& root);

// Writes a settings file with the given members over the defaults (keys
// as the setting constants name them: `{{setting::wow_dir.key(), dir}}`).
void write_settings(const Paths& paths, const Json& members);
Json read_settings(const Paths& paths);
// The settings file once what the hub handed to its writer (a page switch,
// a mode change) is on disk.
Json read_settings_flushed(HelmdeckApp& hub, const Paths& paths);

// A page that counts its builds and refreshes and keeps what it was handed.
class FakePage : public Page {
    Q_OBJECT
public:
    FakePage(QWidget* parent, PageHost& app, std::string id) : Page(parent, app), id_(std::move(id)) {}
    void build() override {}
    void on_show() override { ++shows; }
    const std::string& id() const { return id_; }
    int shows = 0;
    std::vector<std::string> received;  // "ok:<op>" or "fail:<op>"

private:
    std::string id_;
};

// Counts of every fake page built, by view id.
struct BuildCounter {
    std::map<std::string, int> builds;
};

// A registry whose listed ids have fake pages (with their easy substitutes
// for ids that have one) that record every result and failure of `ops`.
PageRegistry fake_registry(const std::vector<std::string>& ids, std::shared_ptr<BuildCounter> counter,
                           const std::vector<std::string>& ops = {});

// A window with its hub.
struct Window {
    std::unique_ptr<QWidget> root = std::make_unique<QWidget>();
    HelmdeckApp* hub = nullptr;
    Window(const Paths& paths, HubOptions options);
    ~Window();
};

HubOptions quiet_options(PageRegistry registry = default_page_registry());

// Work a test has the hub run under an operation's name, with what its
// start shows and logs (log line empty: "<name> started").
struct FakeWork {
    OperationRunner::Work work;
    std::string label = "Label";
    std::string detail = "detail";
    std::string log_line;
};

// Where a test puts the work of its next start; see with_fake_work.
struct FakeWorkSlot {
    std::optional<FakeWork> next;
    std::optional<FakeWork> taken;
};

// The program's table in which every operation, started while `slot`
// holds work, runs that work under its own name (its routing stays the
// program's); without work, the operation starts as in the program.
std::function<OperationTable(HelmdeckApp&)> with_fake_work(std::shared_ptr<FakeWorkSlot> slot);

// Starts `name` through the hub's start with the fake work; the start's answer.
bool start_fake(HelmdeckApp& hub, FakeWorkSlot& slot, const std::string& name, FakeWork work);

// Processes events until the hub has routed one more finished operation.
bool wait_routed(HelmdeckApp& hub);

}  // namespace helmdeck::hubtest
