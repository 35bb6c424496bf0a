/*
 * Shows the candidate release manifest in a table and offers a build and an approval button, with
 * the slow work handed to the callbacks in services_. When the page is shown it asks the cache for
 * a manifest and starts the background operation only if the cache has none and no run is pending
 * or already tried on the same files. The answer returns through show_manifest() or
 * manifest_failed(), and both end the pending state. A build's result is not kept here: on_show()
 * and approve() fetch it anew from last_release. The methods that fill the labels and the table
 * need build() to have run first.
 */
#include "helmdeck/gui/pages/release/release_page.hpp"

#include <algorithm>

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "helmdeck/frame/translation.hpp"
#include "helmdeck/gui/theme/theme.hpp"
#include "helmdeck/gui/theme/theme_text.hpp"
#include "helmdeck/gui/widgets/datatable/data_table.hpp"
#include "helmdeck/gui/widgets/dialogs.hpp"
#include "helmdeck/gui/widgets/section_panel.hpp"
#include "helmdeck/gui/widgets/text_widths.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"
#include "helmdeck/gui/widgets/datatable/fitted_column.hpp"

namespace helmdeck {

namespace {

constexpr const char* INFO_TITLE = "Release Manager";
constexpr std::size_t SHOWN_HASH_DIGITS = 16;
constexpr std::size_t STAMP_HASH_DIGITS = 12;

}  // namespace

std::vector<TableRow> manifest_rows(const ReleaseManifest& manifest) {
    std::vector<TableRow> rows;
    rows.reserve(manifest.files.size());
    for (std::size_t i = 0; i < manifest.files.size(); ++i) {
        const ReleaseFile& f = manifest.files[i];
        OrderedJson values = OrderedJson::object();
        values["arcname"] = f.arcname;
        values["size"] = f.size;
        // substr() stops at the end of the string, so a hash shorter than 16 digits is shown
        // whole, still followed by the ellipsis.
        values["sha"] = f.sha256.substr(0, SHOWN_HASH_DIGITS) + "…";
        TableRow row(std::move(values));
        // The row keeps its index into manifest.files, where the uncut hash can be found.
        row.data = i;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string zip_line(const Translator& tr, const ReviewZip& zip) {
    std::string check = "OK";
    if (!zip.verify.ok) {
        JsonFormat one_line;
        one_line.spaced = true;
        // A failed check puts the whole verify result into the line as one-line JSON, so the cause
        // can be read from the summary itself.
        check = "FAIL " + write_json(to_json(zip.verify), one_line);
    }
    return tr.tr("rel.zip_line", {{"zip", zip.zipPath}, {"members", zip.members}, {"size", zip.size}, {"check", check}});
}

std::string approved_line(const Translator& tr, const ReleaseApproval& approval) {
    return tr.tr("rel.approved",
                 {{"stamp", approval.approvedUtc + " · " + approval.manifestSha256.substr(0, STAMP_HASH_DIGITS)}});
}

ReleasePage::ReleasePage(QWidget* parent, PageHost& app, ReleaseServices services)
    : Page(parent, app), services_(std::move(services)) {
    // A missing callback and a null cache both end in a cache of the page's own. cache_ is
    // therefore set for the page's lifetime, and manifest_cache() may dereference it.
    if (services_.manifest_cache) cache_ = services_.manifest_cache();
    if (!cache_) cache_ = std::make_shared<ManifestCache>();
}

QString ReleasePage::title() const { return QString::fromUtf8(INFO_TITLE); }

FailureOutlet ReleasePage::failure_outlet() {
    FailureOutlet outlet = Page::failure_outlet();
    outlet.title = QString::fromUtf8(INFO_TITLE);
    return outlet;
}

void ReleasePage::build() {
    const Translator& tr = translator();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 14, 16, 14);
    outer->setSpacing(12);

    auto* top = new SectionPanel(this, theme());
    outer->addWidget(top);
    auto* column = new QVBoxLayout(top->body());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    heading_ = new QLabel(qtr(tr, "rel.heading"), top->body());
    theme().style_label(*heading_, FontRole::title, color(ColorRole::gold));
    column->addWidget(heading_);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    const QFont font = theme().qfont(FontRole::nav);
    auto button = [&](const char* key, int width, std::function<void()> action) {
        const QString caption = qtr(tr, key);
        // The action is captured by copy, because the helper's parameter is gone by the time the
        // button is clicked.
        auto* b = new ThemedButton(top->body(), theme(), caption, [this, action] { run(INFO_TITLE, action); },
                                   caption_fit_width(font, caption, width), 32);
        buttons->addWidget(b);
        return b;
    };
    build_ = button("rel.build", 220, [this] { build_package(); });
    approve_ = button("rel.approve", 200, [this] { approve(); });
    buttons->addStretch(1);
    column->addLayout(buttons);
    summary_ = new QLabel(top->body());
    theme().style_label(*summary_, FontRole::small, color(ColorRole::text_dim));
    summary_->setWordWrap(true);
    summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(summary_);

    auto* bottom = new SectionPanel(this, theme());
    outer->addWidget(bottom, 1);
    auto* table_column = new QVBoxLayout(bottom->body());
    table_column->setContentsMargins(0, 0, 0, 0);
    table_column->setSpacing(8);
    auto* manifest_heading = new QLabel(qtr(tr, "rel.manifest"), bottom->body());
    theme().style_label(*manifest_heading, FontRole::heading, color(ColorRole::gold));
    table_column->addWidget(manifest_heading);
    table_ = new DataTable(bottom->body(), {fitted_column("arcname", tr.tr("col.file"), 280), fitted_column("size", tr.tr("col.size"), 110),
                                            fitted_column("sha", "SHA-256", 320)});
    table_column->addWidget(table_, 1);
    note_ = new QLabel(qtr(tr, "rel.note"), bottom->body());
    theme().style_label(*note_, FontRole::small, color(ColorRole::text_dim));
    note_->setWordWrap(true);
    table_column->addWidget(note_);
}

void ReleasePage::on_show() {
    run(INFO_TITLE, [this] {
        // The window thread only looks at the files' stamps: the hashing of
        // a changed file runs on the worker. A build that failed on these
        // very files is not started again until one of them changes.
        const Paths& paths = services_.paths();
        if (std::optional<ReleaseManifest> cached = cache_->cached(paths)) {
            show_manifest(*cached);
        } else if (!manifest_pending_ && !cache_->attempted(paths) && services_.start_manifest) {
            // The flag takes the starter's answer: when another operation is running it stays
            // false, and the next showing of the page tries again.
            manifest_pending_ = services_.start_manifest();
        }
        if (services_.last_release)
            if (const ReviewZip* last = services_.last_release()) show_result(*last);
    });
}

void ReleasePage::show_manifest(const ReleaseManifest& manifest) {
    manifest_pending_ = false;
    manifest_ = manifest;
    table_->set_rows(manifest_rows(manifest_));
}

void ReleasePage::manifest_failed() { manifest_pending_ = false; }

// Replaces the whole summary, including an approval line that approve() has added to it. The wrap
// points let a long ZIP path break across lines, and summary_text() takes them out again.
void ReleasePage::show_result(const ReviewZip& zip) {
    summary_->setText(with_path_wrap_points(qstr(zip_line(translator(), zip))));
    fit_summary();
}

void ReleasePage::fit_summary() {
    // The panel's layout does not ask a wrapped label for its height at its
    // width: the summary reserves the lines it wraps into now.
    if (summary_ && summary_->width() > 0) summary_->setMinimumHeight(summary_->heightForWidth(summary_->width()));
}

// The wrapped height depends on the width, so it is measured again after the base class has
// handled the new size.
void ReleasePage::resizeEvent(QResizeEvent* event) {
    Page::resizeEvent(event);
    fit_summary();
}

QString ReleasePage::summary_text() const { return without_wrap_points(summary_->text()); }

void ReleasePage::build_package() {
    if (services_.start_pack) services_.start_pack();
}

// Reads the last build at the moment of the click and refuses when there is none or its check
// failed. What gets recorded is the manifest of that build, not manifest_, which the table shows
// and which may describe newer files.
void ReleasePage::approve() {
    const ReviewZip* last = services_.last_release ? services_.last_release() : nullptr;
    if (!last || !last->verify.ok) {
        app().dialogs().showinfo(QString::fromUtf8(INFO_TITLE), qtr(translator(), "rel.need_zip"), this);
        return;
    }
    const ReleaseApproval approval = record_approval(services_.approval_file(), last->zipPath, last->manifest);
    // The approval is joined directly to the existing text, so any gap between the two has to come
    // from the translated line. The label has grown, hence the new height afterwards.
    summary_->setText(summary_->text() + with_path_wrap_points(qstr(approved_line(translator(), approval))));
    fit_summary();
}

}  // namespace helmdeck
