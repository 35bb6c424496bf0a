#pragma once
// TestLabPage ("testlab"): the independent route validation of the staged
// bundle of the last rebuild or of the repository's frozen bundle, and the
// program's regression suite, each run by the hub's operations ("validate",
// "tests"); the page shows their results. Showing it again shows the last
// validation without running anything.

#include <functional>
#include <string>

#include "helmdeck/gui/pages/page.hpp"
#include "helmdeck/gui/widgets/fitted_label.hpp"
#include "helmdeck/support/json/json_writer.hpp"

class QLabel;

namespace helmdeck {

struct BundleValidation;

class DataTable;

class ThemedButton;

struct TestLabServices {
    // The value of the last successful validation, or nullptr.
    std::function<const BundleValidation*()> last_validation;
    // Starts the hub's validation of "staged" or "frozen"; false when it did not start.
    std::function<bool(const std::string& which)> start_validate;
    // Starts the regression suite; false when it did not start.
    std::function<bool()> start_suite;
};

class TestLabPage : public Page {
    Q_OBJECT
public:
    TestLabPage(QWidget* parent, PageHost& app, TestLabServices services);

    void build() override;
    void on_show() override;

    // Fills the findings table and the summary line from a validation.
    void show_validation(const BundleValidation& result);
    // Fills the suite table from the suite run's value (its `rows`).
    void show_suite(const Json& result);

    ThemedButton* staged_button() const { return staged_; }
    ThemedButton* frozen_button() const { return frozen_; }
    ThemedButton* suite_button() const { return suite_; }
    QLabel* summary_label() const { return summary_; }
    // The summary line as the player reads it (without its wrap points).
    QString summary_text() const;
    DataTable* findings_table() const { return findings_; }
    DataTable* suite_table() const { return suite_table_; }

private:
    TestLabServices services_;
    ThemedButton* staged_ = nullptr;
    ThemedButton* frozen_ = nullptr;
    ThemedButton* suite_ = nullptr;
    FittedLabel* summary_ = nullptr;
    DataTable* findings_ = nullptr;
    DataTable* suite_table_ = nullptr;
};

}  // namespace helmdeck
