/*
 * Lets the player install a compiled route as an addon or write it to a ZIP, and reports the
 * outcome in the same window. Both actions build their contents from the compiled route with
 * export_contents and end in show_output, which recolours the output line and resizes the window.
 * Only the install goes on to update the draft in the store and pass the stored copy to the
 * callback. The dialog works on its own copies of the route and the services, but refers to the
 * caller's theme and translator, which must outlive it.
 */
#include "helmdeck/gui/pages/routes/export_dialog.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "helmdeck/export/custom_routes_addon.hpp"
#include "helmdeck/export/route_export.hpp"
#include "helmdeck/gui/theme/theme.hpp"
#include "helmdeck/gui/theme/theme_text.hpp"
#include "helmdeck/gui/widgets/dialogs.hpp"
#include "helmdeck/gui/widgets/text_widths.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"
#include "helmdeck/routes/route_store.hpp"
#include "helmdeck/support/errors.hpp"

namespace helmdeck {

namespace {

// Makes a label of fixed width whose text grows downwards in wrapped lines, so long texts change
// the window's height and not its width.
QLabel* wrapped(QWidget* parent, Theme& theme, const QString& text, FontRole font, ColorRole colour, int wrap) {
    auto* label = new QLabel(text, parent);
    theme.style_label(*label, font, color(colour));
    label->setWordWrap(true);
    // Plain text keeps Qt from reading angle brackets in a path or message as markup.
    label->setTextFormat(Qt::PlainText);
    label->setFixedWidth(wrap);
    return label;
}

}  // namespace

// The dialog attaches to the parent's top-level window, or to none when parent is null.
ExportDialog::ExportDialog(QWidget* parent, Theme& theme, const Translator& tr, CompiledRoute compiled,
                           RouteDraft route, std::optional<std::filesystem::path> addons_dir, RouteServices services,
                           std::function<void(const RouteDraft&)> on_exported,
                           std::function<void(const std::string&)> log)
    : QDialog(parent ? parent->window() : nullptr),
      theme_(theme),
      tr_(tr),
      compiled_(std::move(compiled)),
      route_(std::move(route)),
      addons_dir_(std::move(addons_dir)),
      services_(std::move(services)),
      on_exported_(std::move(on_exported)),
      log_(std::move(log)) {
    // Closing deletes the dialog, so it must be created with new, and a caller's raw pointer is
    // invalid after the close.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(qtr(tr_, "exp.title"));
    setWindowModality(Qt::ApplicationModal);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(10);
    auto* name = new QLabel(qstr(compiled_.meta.name), this);
    theme_.style_label(*name, FontRole::heading, color(ColorRole::gold));
    column->addWidget(name);
    column->addWidget(wrapped(this, theme_, qtr(tr_, "exp.what"), FontRole::body, ColorRole::text, 560));
    // A missing AddOns folder is not an error: the line turns into a warning, install is disabled
    // below, and the ZIP export stays available.
    if (addons_dir_)
        dest_ = wrapped(this, theme_, with_path_wrap_points(qtr(tr_, "exp.dest") + ": " + qstr(addons_dir_->string())), FontRole::body,
                        ColorRole::text, 560);
    else
        dest_ = wrapped(this, theme_, qtr(tr_, "exp.not_found"), FontRole::body, ColorRole::warn, 560);
    column->addWidget(dest_);
    column->addWidget(wrapped(this, theme_, qtr(tr_, "exp.reload"), FontRole::small, ColorRole::text_dim, 560));
    output_ = wrapped(this, theme_, QString(), FontRole::small, ColorRole::ok, 560);
    column->addWidget(output_);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    const QFont font = theme_.qfont(FontRole::nav);
    const auto button = [&](const char* key, int width, int height, std::function<void()> command) {
        const QString text = qtr(tr_, key);
        return new ThemedButton(this, theme_, text, std::move(command), caption_fit_width(font, text, width), height);
    };
    install_ = button("exp.install", 220, 44, [this] { install(); });
    install_->set_enabled(addons_dir_.has_value());
    zip_ = button("exp.zip", 220, 44, [this] { export_zip(); });
    close_ = button("close", 110, 44, [this] { close(); });
    buttons->addWidget(install_);
    buttons->addWidget(zip_);
    buttons->addStretch(1);
    buttons->addWidget(close_);
    column->addLayout(buttons);
    // Comes last, since the size depends on all the labels and buttons added above.
    fit_fixed_window(*this);
}

ExportDialog::~ExportDialog() = default;

void ExportDialog::paintEvent(QPaintEvent*) { paint_dialog_frame(*this); }

// Used for success and failure alike, so the colour is set on each call; otherwise a success after
// a failure would stay in the failure colour.
void ExportDialog::show_output(const QString& text, bool ok) {
    theme_.style_label(*output_, FontRole::small, color(ok ? ColorRole::ok : ColorRole::bad));
    output_->setText(with_path_wrap_points(text));
    // The output takes several wrapped lines with long paths: the window grows to show them whole.
    fit_fixed_window(*this);
}

void ExportDialog::install() {
    // The disabled button does not cover direct calls to this public method, and the folder is
    // dereferenced below.
    if (!addons_dir_) return;
    const QString title = qtr(tr_, "exp.install");
    try {
        // The question comes before any change, so a refusal leaves the folder, the draft and the
        // output line untouched.
        if (!services_.dialogs->askyesno(
                title, qtr(tr_, "exp.confirm_install", {{"n", 1}, {"path", addons_dir_->string()}}), this))
            return;
        InstallOptions options;
        // The check is handed to the installer, whose refusal arrives as GameRunningError and gets
        // a warning box instead of the output line and a log entry.
        options.game_running = services_.game_running;
        const InstallResult result =
            install_custom_routes(export_contents(compiled_, services_.app_version), *addons_dir_, options);
        std::string text = tr_.tr("exp.done", {{"n", 1}, {"path", result.installed.string()}});
        // The backup line is added only when the install reports one.
        if (result.backup) {
            text += '\n';
            text += tr_.tr("exp.backed_up", {{"path", result.backup->string()}});
        }
        // Reached only once the install has returned; an exception from it skips the status
        // change, the store and the callback.
        route_.status = "EXPORTED";
        // The store's returned draft replaces the local copy, so route() and on_exported_ both
        // give the stored version.
        route_ = services_.routes().upsert(route_);
        show_output(qstr(text), true);
        if (log_) log_(text);
        if (on_exported_) on_exported_(route_);
    } catch (const GameRunningError& refusal) {
        // The previous addon and the draft's status stay as they were.
        services_.dialogs->showwarning(title, qstr(refusal.what()), this);
    } catch (const std::exception& error) {
        show_output(qstr(describe_exception(error)), false);
        if (log_) log_("Export failed: " + describe_exception(error));
    }
}

void ExportDialog::export_zip() {
    try {
        SaveRequest request{qtr(tr_, "exp.zip"), QStringLiteral("Wayloft_CustomRoutes.zip"),
                            {{QStringLiteral("ZIP"), QStringLiteral("*.zip")}}, QStringLiteral(".zip")};
        const std::optional<QString> chosen = services_.save_file(this, request);
        // No choice or an empty path counts as a cancel: nothing is written, and an earlier output
        // line stays.
        if (!chosen || chosen->isEmpty()) return;
        const std::filesystem::path written =
            zip_export(export_contents(compiled_, services_.app_version), std::filesystem::path(ustr(*chosen)));
        // A finished ZIP is shown but not logged, whereas an install logs its success too.
        show_output(qtr(tr_, "exp.zip_done", {{"path", written.string()}}), true);
    } catch (const std::exception& error) {
        show_output(qstr(describe_exception(error)), false);
        if (log_) log_("ZIP export failed: " + describe_exception(error));
    }
}

}  // namespace helmdeck
