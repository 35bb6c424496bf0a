#pragma once
// The overview page ("overview"), the guided start of the advanced mode:
// four numbered steps with one action each, a status line from the last
// online check and a way to the Bug Collector. It is not listed in the
// rail; the hub shows it when it is the stored selection at start.

#include <array>
#include <functional>
#include <string>

#include "helmdeck/gui/pages/page.hpp"
#include "helmdeck/gui/widgets/fitted_label.hpp"
#include "helmdeck/support/json/json_writer.hpp"

class QLabel;

namespace helmdeck {

class ThemedButton;

// What the page needs of the hub.
struct OverviewServices {
    std::function<void(const std::string& page_id)> show_page;
    // Starts the online check; false when it did not start.
    std::function<bool()> start_online_check;
    // The summary of the last online check (empty when there is none); may fail.
    std::function<Json()> online_summary;
};

// The status line: ov.status_none for an empty summary, else ov.status_line
// with the summary's time, usable providers, new quests and quests to review.
std::string overview_status_text(const Json& summary, const Translator& tr);

class OverviewPage : public Page {
    Q_OBJECT
public:
    OverviewPage(QWidget* parent, PageHost& app, OverviewServices services);

    void build() override;
    void on_show() override;
    QString title() const override;

    ThemedButton* step_button(std::size_t index) const { return steps_.at(index); }
    ThemedButton* bugs_button() const { return bugs_; }
    QLabel* status_label() const { return status_; }

private:
    void step(std::size_t index);

    OverviewServices services_;
    std::array<ThemedButton*, 4> steps_{};
    ThemedButton* bugs_ = nullptr;
    FittedLabel* status_ = nullptr;
};

}  // namespace helmdeck
