#pragma once
// The home page ("home"), the first page of the simple mode: seven action
// cards that lead to the simple-mode pages, the hand-offs (the character
// import, the bug report, the donation page, the addon's download page) and
// a status line about the last online check and candidate pass. The page
// only reads state and starts other pages; it writes nothing.

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "helmdeck/gui/pages/page.hpp"
#include "helmdeck/gui/widgets/fitted_label.hpp"
#include "helmdeck/support/json/json_writer.hpp"

class QLabel;

namespace helmdeck {

class ThemedButton;

// The route addon's download page and the maker's donation page.
inline constexpr const char* ADDON_DOWNLOAD_URL = "https://www.curseforge.com/wow/addons/wayloft";
inline constexpr const char* DONATION_URL = "https://ko-fi.com/wayloft";

struct HomeCard {
    const char* key;   // title and button label; key + ".desc" is the description
    const char* page;  // the page the button opens
};
inline constexpr std::array<HomeCard, 7> HOME_CARDS = {{
    {"home.profile", "myprofiles"},
    {"home.newroute", "routebuilder"},
    {"home.findquests", "routebuilder"},
    {"home.review", "newquests"},
    {"home.dbupdate", "dbupdate"},
    {"home.myroutes", "routebuilder"},
    {"home.settings", "settings"},
}};

// Asks the browser to open an address; false (or a failure) when it could not.
using UrlOpener = std::function<bool(const std::string& url)>;

// What the page needs of the hub.
struct HomeServices {
    std::function<void(const std::string& page_id)> open_page;
    std::function<std::optional<long long>()> new_quest_count;
    // The setting `last_online_update`.
    std::function<std::string()> last_online_update;
    // The summary of the candidate pass run since the program started, or none.
    std::function<std::optional<Json>()> last_prepare_summary;
    // The summary of the last online check (empty when there is none); may fail.
    std::function<Json()> online_summary;
    UrlOpener open_url;
    // Opens the bug-report dialog over the page, empty. None: not offered.
    std::function<void(QWidget* parent)> open_bug_report;
    // Opens the profiles page and, once it is shown, its import from the game.
    std::function<void()> import_from_game;
};

// The home status line's figures, as the page shows them.
struct HomeStatus {
    std::optional<std::string> stamp;
    std::string sources;  // "usable/listed", or "?" when the summary could not be read
    std::optional<std::string> found;
    std::optional<std::string> review;
};
HomeStatus home_status(const HomeServices& services);
// The line: home.status.line with "—" for what is missing, or home.status.none
// when there is neither a stamp nor a found count.
std::string home_status_text(const HomeStatus& status, const Translator& tr);

class HomePage : public Page {
    Q_OBJECT
public:
    HomePage(QWidget* parent, PageHost& app, HomeServices services);

    void build() override;
    void on_show() override;
    QString title() const override;

    ThemedButton* card_button(std::size_t index) const { return cards_.at(index).button; }
    QLabel* card_title(std::size_t index) const { return cards_.at(index).title; }
    QLabel* card_description(std::size_t index) const { return cards_.at(index).description; }
    ThemedButton* donate_button() const { return donate_; }
    ThemedButton* bug_button() const { return bug_; }
    ThemedButton* import_button() const { return import_; }
    ThemedButton* download_button() const { return download_; }
    QLabel* status_label() const { return status_; }
    // Replaces the browser (tests answer it themselves).
    void set_url_opener(UrlOpener opener) { services_.open_url = std::move(opener); }

private:
    struct Card {
        QLabel* title = nullptr;
        FittedLabel* description = nullptr;
        ThemedButton* button = nullptr;
    };
    void open_in_browser(const char* url, const char* title_key, const char* error_key);
    void refresh();

    HomeServices services_;
    std::array<Card, HOME_CARDS.size()> cards_{};
    ThemedButton* donate_ = nullptr;
    ThemedButton* bug_ = nullptr;
    ThemedButton* import_ = nullptr;
    ThemedButton* download_ = nullptr;
    FittedLabel* status_ = nullptr;
};

}  // namespace helmdeck
