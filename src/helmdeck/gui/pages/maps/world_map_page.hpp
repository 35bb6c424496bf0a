#pragma once
// The world map page ("map"): browse the zone maps the game data uses, look
// a quest up by name or quest id and preview where it starts, ends and has
// its objectives, and start the extraction of zone artwork from the local
// game client through the hub.
//
// It shows only what the artwork lookup finds, through one MapView, and
// reads quest places through the correction service's effective view, so
// an approved correction is what the player sees. Instance interiors and
// zones without artwork stay out of the zone list unless the player asks
// for them. Window thread only; the extraction runs on the hub's runner.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "helmdeck/gamedata/game_data.hpp"
#include "helmdeck/gui/pages/page.hpp"
#include "helmdeck/gui/widgets/map/map_marker.hpp"
#include "helmdeck/maps/map_artwork.hpp"
#include "helmdeck/maps/world_map_data.hpp"
#include "helmdeck/support/json/json_writer.hpp"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace helmdeck {

class CorrectionService;
class MapView;
class ThemedButton;

// What the page needs of the hub.
struct WorldMapServices {
    // The current canonical game data (refreshed; a failure throws).
    std::function<std::shared_ptr<const GameDataSnapshot>()> game_data;
    std::function<CorrectionService&()> corrections;
    MapFolders folders;
    std::filesystem::path reports_dir;  // where the coverage report is written
    // Whether a local game client with archive data is there to extract from.
    std::function<bool()> client_available;
    // Starts the hub's "mapextract" operation; false while another one runs.
    std::function<bool()> start_extract;
};

// Zoom of the view when a quest is chosen, and when one of its places is.
inline constexpr double QUEST_ZOOM = 1.6;
inline constexpr double PLACE_ZOOM = 1.8;
// The zone chosen first when it has artwork (Mulgore).
inline constexpr long long FIRST_ZONE_ID = 1412;

class WorldMapPage : public Page {
    Q_OBJECT
public:
    WorldMapPage(QWidget* parent, PageHost& app, WorldMapServices services);
    ~WorldMapPage() override;

    void build() override;
    void on_show() override;
    QString title() const override;
    // Failures are shown in the page's information line, not in a box.
    FailureOutlet failure_outlet() override;
    // The hub's hand-over after a successful extraction (the report's `zones`
    // maps each zone to "complete", "partial" or "none").
    void map_extract_done(const Json& report);
    // After a failed extraction: the button is usable again.
    void map_extract_failed();

    // The page's steps, as the player's actions run them.
    std::string zone_name(long long map_id) const;
    std::string zone_label(long long map_id) const;
    void zone_changed();
    void filter_zones();
    void search_quests();
    void quest_changed(const QString& text);
    void endpoint_changed(const QString& text);
    void show_zone(long long map_id, const std::string& zone_name, const std::vector<MapMarker>& markers);
    bool pick_first_supported();
    void extract();
    void coverage();

    // What the player sees.
    QComboBox* zone_box() const { return zone_box_; }
    QCheckBox* show_hidden_box() const { return show_hidden_; }
    QLineEdit* search_entry() const { return search_; }
    QComboBox* quest_box() const { return quest_box_; }
    QComboBox* endpoint_box() const { return endpoint_box_; }
    QCheckBox* kind_box(const std::string& kind) const;
    MapView* map_view() const { return view_; }
    QLabel* source_line() const { return source_; }
    QLabel* info_line() const { return info_; }
    ThemedButton* extract_button() const { return extract_; }
    ThemedButton* coverage_button() const { return coverage_; }
    ThemedButton* reset_button() const { return reset_; }
    const std::vector<ZoneEntry>& zones() const { return zones_; }
    const std::vector<QuestEntry>& quest_list() const { return quests_; }
    const std::vector<MapMarker>& quest_markers() const { return markers_; }
    QStringList zone_values() const;
    QStringList quest_values() const;
    QStringList endpoint_values() const;

private:
    struct Place {
        std::optional<std::int64_t> map_id;
        std::optional<double> x, y;
        std::string confidence;
    };
    struct EndpointRow {
        std::string label;
        Place point;
    };

    void load_zones();
    void reload_zones();
    void set_zone_values(const QStringList& values);
    const ZoneEntry* zone_entry(long long map_id) const;
    void set_quest_values(bool write_first);
    // Shows again the zone and quest of these ids (their labels change with
    // the artwork); false when the zone is no longer offered.
    bool restore_choice(std::optional<long long> zone, std::optional<QuestId> quest,
                        const std::vector<QuestEntry>& quests);
    void show_guide();
    std::string place_text(const Place& place) const;

    WorldMapServices services_;
    std::shared_ptr<const GameDataSnapshot> game_data_;
    std::unique_ptr<QuestLookup> lookup_;
    std::vector<ZoneEntry> zones_;
    std::vector<const ZoneEntry*> offered_;
    std::vector<QuestEntry> quests_;
    std::vector<EndpointRow> endpoint_rows_;
    std::vector<MapMarker> markers_;
    QString source_before_extract_;
    // The zone and quest the player chose last, by id.
    std::optional<long long> chosen_zone_;
    std::optional<QuestId> chosen_quest_;

    ThemedButton* coverage_ = nullptr;
    ThemedButton* extract_ = nullptr;
    ThemedButton* reset_ = nullptr;
    QComboBox* zone_box_ = nullptr;
    QCheckBox* show_hidden_ = nullptr;
    QLineEdit* search_ = nullptr;
    QComboBox* quest_box_ = nullptr;
    QComboBox* endpoint_box_ = nullptr;
    QCheckBox* pickups_ = nullptr;
    QCheckBox* turnins_ = nullptr;
    QCheckBox* objectives_ = nullptr;
    MapView* view_ = nullptr;
    QLabel* source_ = nullptr;
    QLabel* info_ = nullptr;
};

}  // namespace helmdeck
