#pragma once
// The Release Manager page ("release"): the candidate manifest of the files
// on disk (on every showing: from the shared cache at once when no file
// changed, else hashed on the worker by the hub's "release_manifest"
// operation and filled in when it arrives), the build of manifest and review ZIP through the hub's "release"
// operation, the last build of this run with its read-back check, and the
// recorded approval of a checked package. It installs and publishes nothing.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "helmdeck/datatable/table_rows.hpp"
#include "helmdeck/gui/pages/page.hpp"
#include "helmdeck/release/manifest_cache.hpp"
#include "helmdeck/release/release_package.hpp"

class QLabel;

namespace helmdeck {

class DataTable;
class ThemedButton;

// What the page needs of the hub.
struct ReleaseServices {
    std::function<const Paths&()> paths;
    // The last "release" result of this run, or none.
    std::function<const ReviewZip*()> last_release;
    // Starts the "release" operation; false while another operation runs.
    std::function<bool()> start_pack;
    std::function<std::filesystem::path()> approval_file;
    // The manifest cache shared with the worker; none: the page's own.
    std::function<std::shared_ptr<ManifestCache>()> manifest_cache;
    // Starts the "release_manifest" operation; false while another operation runs.
    std::function<bool()> start_manifest;
};

// The table rows of a manifest: archive name, size, the hash's first 16 hex digits and "…".
std::vector<TableRow> manifest_rows(const ReleaseManifest& manifest);
// The summary line of a build ("rel.zip_line").
std::string zip_line(const Translator& tr, const ReviewZip& zip);
// The line appended for an approval ("rel.approved").
std::string approved_line(const Translator& tr, const ReleaseApproval& approval);

class ReleasePage : public Page {
    Q_OBJECT
public:
    ReleasePage(QWidget* parent, PageHost& app, ReleaseServices services);

    void build() override;
    void on_show() override;
    QString title() const override;
    // Failures are shown in a box headed "Release Manager".
    FailureOutlet failure_outlet() override;
    void show_result(const ReviewZip& zip);
    // Fills the table with a manifest hashed on the worker.
    void show_manifest(const ReleaseManifest& manifest);
    // The worker's manifest did not come (its failure is shown by the hub).
    void manifest_failed();
    // Whether the page waits for the worker's manifest.
    bool manifest_pending() const { return manifest_pending_; }

    // The actions of the buttons.
    void build_package();
    void approve();

    ThemedButton* build_button() const { return build_; }
    ThemedButton* approve_button() const { return approve_; }
    QLabel* heading_label() const { return heading_; }
    QLabel* summary_label() const { return summary_; }
    // The summary line as the player reads it (without its wrap points).
    QString summary_text() const;
    QLabel* note_label() const { return note_; }
    DataTable* table() const { return table_; }
    const ReleaseManifest& manifest() const { return manifest_; }
    const ManifestCache& manifest_cache() const { return *cache_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit_summary();

    ReleaseServices services_;
    std::shared_ptr<ManifestCache> cache_;
    ReleaseManifest manifest_;
    bool manifest_pending_ = false;
    ThemedButton* build_ = nullptr;
    ThemedButton* approve_ = nullptr;
    QLabel* heading_ = nullptr;
    QLabel* summary_ = nullptr;
    QLabel* note_ = nullptr;
    DataTable* table_ = nullptr;
};

}  // namespace helmdeck
