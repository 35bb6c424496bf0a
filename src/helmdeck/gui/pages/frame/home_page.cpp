/*
 * Lays out a scrolling start page of hand-off buttons, an addon row, a grid of cards and a status
 * line, and fills it from functions supplied by the hub. build() creates the widgets once but
 * leaves the cards and the status line without text. Each showing then runs refresh(), which asks
 * the hub for the current figures and writes those texts, so build() has to come first. The status
 * line takes two steps: the summaries are first reduced to a few strings, then put into a
 * translated sentence. Buttons either call a hub function or open an address in the browser, with
 * an error dialog if that fails.
 */
#include "helmdeck/gui/pages/frame/home_page.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "helmdeck/gui/pages/frame/page_parts.hpp"
#include "helmdeck/gui/theme/theme.hpp"
#include "helmdeck/gui/theme/theme_text.hpp"
#include "helmdeck/gui/widgets/dialogs.hpp"
#include "helmdeck/gui/widgets/fitted_label.hpp"
#include "helmdeck/gui/widgets/flow_layout.hpp"
#include "helmdeck/gui/widgets/section_panel.hpp"
#include "helmdeck/gui/widgets/text_widths.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"
#include "helmdeck/support/json/value_text.hpp"

namespace helmdeck {

namespace {

constexpr const char* DASH = "—";

// A count of a summary: a number or text as its text, a list by its length; none when absent.
std::optional<std::string> count_text(const Json& summary, const char* key) {
    // The key must be known to exist before the read below, since indexing a const JSON object
    // does not add a missing one.
    if (!summary.is_object() || !summary.contains(key)) return std::nullopt;
    const Json& value = summary[key];
    if (value.is_null()) return std::nullopt;
    // A summary may hold the items themselves instead of their number: a "review" list of three
    // entries gives "3", just as the plain number 3 does.
    if (value.is_array() || value.is_object()) return std::to_string(value.size());
    return value_text(value);
}

// A wrapped label that wraps at `wrap_at` at most, narrower in a narrow
// window, and asks for the height of its lines at the width it gets.
FittedLabel* wrapped_label(QWidget* parent, Theme& theme, FontRole font, ColorRole colour, int wrap_at) {
    FittedLabel* label = fitted_label(parent, theme, font, colour);
    label->setMaximumWidth(wrap_at);
    return label;
}

}  // namespace

// Each hub function may be unset, and its figure then keeps its default. Only the online summary
// is read under a catch; a failure in the other two goes on to the caller, which for the page is
// refresh().
HomeStatus home_status(const HomeServices& services) {
    HomeStatus status;
    // An empty stamp counts as none, so the line shows a dash in its place and not a gap.
    if (services.last_online_update)
        if (std::string stamp = services.last_online_update(); !stamp.empty()) status.stamp = stamp;
    if (services.last_prepare_summary)
        if (std::optional<Json> pass = services.last_prepare_summary()) {
            status.found = count_text(*pass, "totalNewToBaseline");
            status.review = count_text(*pass, "review");
        }
    try {
        // Without a function, or with a summary that is not an object, the figures fall back to
        // zero and the text becomes "0/0".
        const Json summary = services.online_summary ? services.online_summary() : Json::object();
        const Json usable = summary.is_object() ? summary.value("providersWithUsableRecords", Json(0)) : Json(0);
        const Json listed = summary.is_object() ? summary.value("perProvider", Json::object()) : Json::object();
        // The providers that failed count among those checked.
        const Json failed = summary.is_object() ? summary.value("providersFailed", Json(0)) : Json(0);
        // The second figure is the number of entries in "perProvider" plus the failed providers.
        // With 3 usable, 5 entries and 1 failed the text is "3/6". A "perProvider" that is neither
        // list nor object, or a failed count that is not an unsigned number, adds 0.
        status.sources = value_text(usable) + "/" +
                         std::to_string((listed.is_object() || listed.is_array() ? listed.size() : 0) +
                                        (failed.is_number_unsigned() ? failed.get<std::size_t>() : 0));
    } catch (...) {
        status.sources = "?";
    }
    return status;
}

std::string home_status_text(const HomeStatus& status, const Translator& tr) {
    // The review count and the sources do not matter for this choice. With a found count of "12"
    // but no stamp the full line is still used, with a dash for the stamp.
    if (!status.stamp && !status.found) return tr.tr("home.status.none");
    return tr.tr("home.status.line", {{"stamp", status.stamp.value_or(DASH)},
                                      {"src", status.sources},
                                      {"found", status.found.value_or(DASH)},
                                      {"review", status.review.value_or(DASH)}});
}

HomePage::HomePage(QWidget* parent, PageHost& app, HomeServices services)
    : Page(parent, app), services_(std::move(services)) {}

QString HomePage::title() const { return qtr(translator(), "nav.home"); }

void HomePage::build() {
    const Translator& tr = translator();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Seven cards are taller than a small window: the page scrolls.
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the width of the window, so that labels wrap and only the height needs
    // scrolling.
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    auto* content = new QWidget();
    content->setAutoFillBackground(false);
    // The scroll area takes ownership of the content here, which is why it was created without a
    // parent.
    scroll->setWidget(content);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(12);
    const QFont button_font = theme().qfont(FontRole::nav);
    // Used only while build() runs, so it may refer to the local font and translator. The command
    // is moved into the button, which keeps it for later clicks.
    auto button = [&](QWidget* parent, const char* key, int width, int height, std::function<void()> command) {
        const QString caption = qtr(tr, key);
        return new ThemedButton(parent, theme(), caption, std::move(command),
                                caption_fit_width(button_font, caption, width), height);
    };

    // 1. Welcome and the hand-offs: support, report bug, import, left to
    // right on a line of their own at the right; in a narrow window they
    // wrap onto a second line, so that the longer translations never make
    // the page wider than its window.
    auto* welcome = new QLabel(qtr(tr, "home.welcome"), content);
    theme().style_label(*welcome, FontRole::title, color(ColorRole::gold));
    column->addWidget(welcome);
    auto* hand_offs = new QWidget(content);
    auto* top = new FlowLayout(hand_offs, 8);
    // The buttons are placed in the order in which they are added below, so the order of the
    // addWidget() calls is the order on screen.
    top->set_right_aligned(true);
    donate_ = button(hand_offs, "home.donate", 160, 40,
                     [this] { open_in_browser(DONATION_URL, "home.donate", "home.donate.error"); });
    top->addWidget(donate_);
    bug_ = button(hand_offs, "bugreport.open", 166, 40, [this] {
        run("Home: bug report", [this] { services_.open_bug_report(this); });
    });
    // The button is hidden when the hub offers no bug report, so its click handler can call the
    // function without testing it first.
    bug_->setVisible(static_cast<bool>(services_.open_bug_report));
    top->addWidget(bug_);
    import_ = button(hand_offs, "imp.button", 240, 40, [this] {
        run("Home: import from the game", [this] {
            if (services_.import_from_game) services_.import_from_game();
        });
    });
    top->addWidget(import_);
    column->addWidget(hand_offs);

    // 2. The introduction.
    FittedLabel* intro = wrapped_label(content, theme(), FontRole::body, ColorRole::text_dim, 1200);
    intro->set_fitted_text(qtr(tr, "home.intro"));
    column->addWidget(intro);

    // 3. The addon row on the panel colour.
    auto* addon = new QWidget(content);
    // A plain widget paints no background of its own; without this the panel colour set in the
    // palette would not show.
    addon->setAutoFillBackground(true);
    QPalette palette = addon->palette();
    palette.setColor(QPalette::Window, color(ColorRole::panel));
    addon->setPalette(palette);
    auto* addon_row = new QHBoxLayout(addon);
    addon_row->setContentsMargins(12, 10, 12, 10);
    auto* addon_text = new QVBoxLayout();
    auto* required = new QLabel(qtr(tr, "home.addon.required"), addon);
    theme().style_label(*required, FontRole::heading, color(ColorRole::gold));
    addon_text->addWidget(required, 0, Qt::AlignLeft);
    FittedLabel* addon_desc = wrapped_label(addon, theme(), FontRole::small, ColorRole::text_dim, 590);
    addon_desc->set_fitted_text(qtr(tr, "home.addon.desc"));
    addon_text->addWidget(addon_desc);  // unaligned, so its wrapped lines get their height
    // The text gives way to the button in a narrow window.
    addon_row->addLayout(addon_text, 1);
    addon_row->addSpacing(12);
    download_ = button(addon, "home.addon.download", 225, 40, [this] {
        open_in_browser(ADDON_DOWNLOAD_URL, "home.addon.download", "home.addon.error");
    });
    addon_row->addWidget(download_, 0, Qt::AlignVCenter);
    column->addWidget(addon);

    // 4. The cards, two to a row; their texts come with the first refresh.
    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(12);
    // Equal stretch for both columns keeps the cards of a row sharing the width evenly, whatever
    // the length of their texts.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    for (std::size_t i = 0; i < HOME_CARDS.size(); ++i) {
        auto* panel = new SectionPanel(content, theme());
        auto* card = new QVBoxLayout(panel->body());
        card->setContentsMargins(0, 0, 0, 0);
        card->setSpacing(6);
        // The widgets are remembered under the card's index in HOME_CARDS, and refresh() relies on
        // the same index to give each card its texts.
        Card& c = cards_[i];
        c.title = new QLabel(panel->body());
        theme().style_label(*c.title, FontRole::heading, color(ColorRole::text));
        card->addWidget(c.title);
        c.description = wrapped_label(panel->body(), theme(), FontRole::small, ColorRole::text_dim, 560);
        card->addWidget(c.description);
        // Captured by value below, because the click comes long after this turn of the loop has
        // ended. open_page is called without a test, so the hub has to set it.
        const std::string page = HOME_CARDS[i].page;
        c.button = new ThemedButton(panel->body(), theme(), {}, [this, page] {
            run("Home: opening " + page, [&] { services_.open_page(page); });
        }, 300, 46);
        card->addWidget(c.button);
        // Takes up the spare height of the taller row, so title, text and button stay together at
        // the top of the card.
        card->addStretch(1);
        // Fills the grid row by row: card 0 goes to row 0, column 0, card 3 to row 1, column 1,
        // and card 6, the last, stands alone in row 3.
        grid->addWidget(panel, static_cast<int>(i / 2), static_cast<int>(i % 2));
    }
    column->addLayout(grid);

    // 5. The status line.
    auto* status_panel = new SectionPanel(content, theme());
    auto* status_column = new QVBoxLayout(status_panel->body());
    status_column->setContentsMargins(0, 0, 0, 0);
    status_ = wrapped_label(status_panel->body(), theme(), FontRole::body, ColorRole::warn, 1100);
    status_column->addWidget(status_);
    column->addWidget(status_panel);
    // Pushes everything to the top when the window is taller than the content.
    column->addStretch(1);
}

void HomePage::on_show() {
    // A failure while refreshing leaves what was already updated; it is
    // logged, not shown (the page refreshes after every operation).
    FailureOutlet quiet = failure_outlet();
    // With no dialogs in the outlet, a failure has only the log to go to. The change is made to a
    // local copy, so other actions of the page still show their errors.
    quiet.dialogs = nullptr;
    run_action(quiet, "Home", [this] { refresh(); });
}

// Writes the texts anew each time, so figures that changed since the last showing appear. The
// quest count comes first because a card needs it, and its failure is caught here so that the
// cards are filled all the same.
void HomePage::refresh() {
    const Translator& tr = translator();
    const QFont button_font = theme().qfont(FontRole::nav);
    std::optional<long long> count;
    try {
        if (services_.new_quest_count) count = services_.new_quest_count();
    } catch (...) {
        log("Home (new quests): " + describe_current_failure());  // the card counts 0
    }
    for (std::size_t i = 0; i < HOME_CARDS.size(); ++i) {
        const std::string key = HOME_CARDS[i].key;
        // Only the review card has a number in its text. An unset function, an empty result and a
        // failure all show as 0.
        const QString text = key == "home.review" ? qtr(tr, key, {{"count", count.value_or(0)}}) : qtr(tr, key);
        Card& c = cards_[i];
        c.title->setText(text);
        c.button->set_text(text);
        // The caption can change with the count, so the width is worked out again after every
        // change of text.
        c.button->setFixedWidth(caption_fit_width(button_font, text, 300));
        c.description->set_fitted_text(qtr(tr, key + ".desc"));
    }
    // Comes last because gathering the status can throw; by then all the cards have their texts,
    // and on_show() logs the failure.
    status_->set_fitted_text(qstr(home_status_text(home_status(services_), tr)));
}

// Shared by the donation and download buttons. A missing opener, a false result and an exception
// are treated alike: one error dialog, titled with the caption of the button that was clicked.
void HomePage::open_in_browser(const char* url, const char* title_key, const char* error_key) {
    bool opened = false;
    try {
        opened = services_.open_url && services_.open_url(url);
    } catch (...) {
        opened = false;
    }
    if (!opened) app().dialogs().showerror(qtr(translator(), title_key), qtr(translator(), error_key), this);
}

}  // namespace helmdeck
