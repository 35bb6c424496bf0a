#pragma once
// ExportDialog: the "Export to WoW" window of both route builders. It shows
// the validated route's name, what the export makes and where it goes, and
// offers the install into the detected AddOns folder (after the player's
// consent; refused while the game runs) or the same addon as a ZIP at a
// place the player picks. An install marks the draft "EXPORTED" in the
// store; a ZIP leaves its status alone. Every failure is shown in the
// dialog; nothing reaches the event loop.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <QDialog>

#include "helmdeck/compilation/route_lua.hpp"
#include "helmdeck/gui/pages/routes/route_services.hpp"
#include "helmdeck/routes/route_draft.hpp"

class QLabel;

namespace helmdeck {

class Theme;
class ThemedButton;
class Translator;

class ExportDialog : public QDialog {
    Q_OBJECT
public:
    // `on_exported` receives the stored draft after an install; `log`
    // receives the run-log lines.
    ExportDialog(QWidget* parent, Theme& theme, const Translator& tr, CompiledRoute compiled, RouteDraft route,
                 std::optional<std::filesystem::path> addons_dir, RouteServices services,
                 std::function<void(const RouteDraft&)> on_exported, std::function<void(const std::string&)> log);
    ~ExportDialog() override;

    // The buttons' actions.
    void install();
    void export_zip();

    QLabel* destination_label() const { return dest_; }
    QLabel* output_label() const { return output_; }
    ThemedButton* install_button() const { return install_; }
    ThemedButton* zip_button() const { return zip_; }
    ThemedButton* close_button() const { return close_; }
    const RouteDraft& route() const { return route_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void show_output(const QString& text, bool ok);

    Theme& theme_;
    const Translator& tr_;
    CompiledRoute compiled_;
    RouteDraft route_;
    std::optional<std::filesystem::path> addons_dir_;
    RouteServices services_;
    std::function<void(const RouteDraft&)> on_exported_;
    std::function<void(const std::string&)> log_;
    QLabel* dest_ = nullptr;
    QLabel* output_ = nullptr;
    ThemedButton* install_ = nullptr;
    ThemedButton* zip_ = nullptr;
    ThemedButton* close_ = nullptr;
};

}  // namespace helmdeck
