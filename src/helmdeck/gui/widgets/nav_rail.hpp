#pragma once
// The navigation rail down the left side: the mode label and the button that
// switches between the simple and the advanced mode, and below them a
// scrolling list with one button per page of the mode.

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QWidget>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace helmdeck {

class Theme;
class ThemedButton;
class Translator;

struct NavEntry {
    std::string_view id;
    bool implemented;
};

// Every page of the rail in table order; a button is labelled "nav." + id.
inline constexpr std::array<NavEntry, 22> PAGES = {{
    {"home", true},        {"myprofiles", true}, {"routebuilder", true}, {"newquests", true},
    {"woevidence", true},  {"verify99", true},   {"dbupdate", true},     {"map", true},
    {"settings", true},    {"overview", true},   {"online", true},       {"wowcache", true},
    {"conflicts", true},   {"evidence", true},   {"waypoints", true},    {"routeeditor", true},
    {"routes", true},      {"testlab", true},    {"bugs", true},         {"release", true},
    {"backup", true},      {"log", true},
}};

// The simple mode's own list, in its order.
inline constexpr std::array<std::string_view, 7> SIMPLE_IDS = {
    "home", "myprofiles", "routebuilder", "newquests", "dbupdate", "map", "settings"};

// The advanced mode lists every page but this one.
inline constexpr std::string_view kOverviewId = "overview";

class NavRail : public QWidget {
    Q_OBJECT
public:
    NavRail(QWidget* parent, Theme& theme, const Translator& tr, std::function<void(const std::string&)> on_select,
            bool easy_mode = true, std::function<void(bool)> on_mode_change = {});

    void relabel();
    // simple = true for the simple mode; with `notify` the mode-change callback runs.
    void set_mode(bool simple, bool notify = true);
    // Marks the page's button pressed and every other page button normal,
    // and scrolls the list so that it is in sight (once the rail is shown,
    // when it is not yet).
    void set_active(const std::optional<std::string>& id);

    bool easy_mode() const { return easy_mode_; }
    std::vector<std::string> simple_ids() const;
    // The page ids listed now, top to bottom.
    std::vector<std::string> listed_ids() const;
    const std::optional<std::string>& active() const { return active_; }

    ThemedButton* page_button(const std::string& id) const;
    ThemedButton* mode_button() const { return mode_button_; }
    QLabel* mode_label() const { return mode_label_; }
    QScrollArea* list() const { return list_; }

    // Button width: 203 x scale rounded half to even.
    static int button_width(double scale);
    // Scroll units for a wheel delta: 0 for 0, else max(1, |delta| / 120),
    // negative (up) for a positive delta.
    static int wheel_units(int delta);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void mark_active(const std::optional<std::string>& id);
    void scroll_to_active();
    void scroll_by_wheel(int delta);
    void watch_wheel(QObject* object);

    Theme& theme_;
    const Translator& tr_;
    std::function<void(const std::string&)> on_select_;
    std::function<void(bool)> on_mode_change_;
    bool easy_mode_ = true;
    std::optional<std::string> active_;
    bool scroll_pending_ = false;  // the active button is to be brought into sight
    QLabel* mode_label_;
    ThemedButton* mode_button_;
    QScrollArea* list_;
    QWidget* content_;
    QVBoxLayout* content_layout_;
    std::map<std::string, ThemedButton*> buttons_;
    std::vector<std::string> listed_;
};

}  // namespace helmdeck
