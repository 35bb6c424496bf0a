#pragma once
// The quest verification editor: a window for one quest in which the player
// records the locations verified in the game (pickup, objective points,
// turn-in, an evidence address and a note) and commits them to the
// correction store as a draft, an approval after a before → after
// confirmation, a rejection or "needs evidence", or undoes the store's last
// change. Around the form it shows the catalogue facts, the candidate's
// decision, the audit advisory and the WoW location evidence, links to the
// quest-database site, and a zone map on which one click sets the armed point.
//
// The editor is a top-level window owned by the page that opened it (it goes
// with that page). It writes nothing but the correction overlay; the form
// never changes a stored record in place. Window thread only.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "helmdeck/discovery/candidate_record.hpp"
#include "helmdeck/discovery/review/review_feed.hpp"
#include "helmdeck/evidence/location_sync.hpp"
#include "helmdeck/gui/pages/action_funnel.hpp"
#include "helmdeck/gui/widgets/map/map_marker.hpp"
#include "helmdeck/support/json/json_writer.hpp"

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace helmdeck {

class CorrectionService;
class Dialogs;
class EndpointSection;
class GameDataSnapshot;
class MapView;
class ObjectiveNode;
class PageHost;
class QuestCorrection;
class Theme;
class ThemedButton;
class Translator;
struct MapChoice;

// What the editor takes of the hub.
struct VerifyServices {
    // The one correction service (required).
    CorrectionService* corrections = nullptr;
    // The canonical game data, or none when it cannot be loaded.
    std::function<std::shared_ptr<const GameDataSnapshot>()> game_data;
    // The zone artwork of a uiMap id, or none.
    std::function<std::optional<std::filesystem::path>(std::int64_t map_id)> map_image;
    // The audit's advisory and the location proposal of the quest (none when absent or unreadable).
    std::function<std::optional<ReviewAdvisory>(QuestId qid)> advisory;
    std::function<std::optional<LocationProposal>(QuestId qid)> proposal;
    // Opens an address in the browser.
    std::function<bool(const std::string& url)> open_url;
    // The writer identity recorded with every commit.
    std::function<std::string()> user_id;
    // Opens the quest-site import for this editor; none: "Import from
    // Wowhead" stays disabled.
    std::function<void(class QuestVerifyDialog& editor)> open_import;
};

// What the editor was opened for: a whole candidate record, or (from the
// WoW evidence inbox) only the quest's name.
struct VerifyCandidate {
    std::optional<CandidateRecord> record;
    std::string name;
};

// Called after every commit with the quest id and the stored status.
using VerifySaved = std::function<void(QuestId qid, const std::string& status)>;

// What a pick sets: a section, an objective row, or (a capture) nothing but
// the pick callback.
struct PickTarget {
    std::string kind;  // "pickup", "turnin", "obj", "cap"
    QPointer<ObjectiveNode> row;
    std::optional<std::int64_t> map_id;  // of a capture
    QString label;                       // of a capture
};
using OnPick = std::function<void(double fx, double fy, std::optional<std::int64_t> map_id)>;

class QuestVerifyDialog : public QWidget, public FailureReporter {
    Q_OBJECT
public:
    QuestVerifyDialog(QWidget* parent, PageHost& host, VerifyServices services, QuestId qid,
                      VerifyCandidate candidate = {}, VerifySaved on_saved = {});
    ~QuestVerifyDialog() override;

    FailureOutlet failure_outlet() override;

    QuestId qid() const { return qid_; }
    Theme& theme() const;
    const Translator& translator() const;
    PageHost& app() const { return host_; }
    CorrectionService& svc() const { return *services_.corrections; }
    std::string _quest_name() const { return quest_name_; }
    const std::vector<QString>& zone_labels() const { return zone_labels_; }
    std::optional<std::int64_t> map_for_label(const QString& label) const;
    std::optional<QString> label_for_map(std::optional<std::int64_t> map_id) const;

    // Picks on the map.
    void arm_pick(PickTarget target, OnPick on_pick = {});
    void disarm_pick();
    void _map_pick(double fx, double fy);
    const std::optional<PickTarget>& armed() const { return armed_; }

    // A section or row whose zone was chosen.
    void zone_changed(QWidget* widget);
    void _refresh_markers();
    ObjectiveNode* add_objective();
    void remove_objective(ObjectiveNode* row);
    const std::vector<ObjectiveNode*>& objective_rows() const { return obj_nodes_; }
    // The 1-based position of a listed row, or none.
    std::optional<int> objective_position(const ObjectiveNode* row) const;

    // The record the form would commit (a copy of the stored one, or a blank record).
    QuestCorrection record_to_commit() const;
    // The commits and the undo of the footer's buttons.
    void validate();
    void save_draft();
    void approve();
    void reject();
    void needs_evidence();
    void undo();
    void open_wowhead();
    void search_wowhead();
    void import_wowhead();

    EndpointSection* _pickup = nullptr;
    EndpointSection* _turnin = nullptr;
    QLineEdit* _url = nullptr;
    QLineEdit* _note = nullptr;
    QLabel* _status = nullptr;

    QLabel* issues_label() const { return issues_; }
    QLabel* pick_label() const { return pick_line_; }
    QLabel* map_title_label() const { return map_title_; }
    QLabel* info_label() const { return info_; }
    QLabel* candidate_label() const { return candidate_line_; }
    MapView* map_view() const { return map_; }
    const std::optional<std::int64_t>& shown_map() const { return shown_map_; }
    ThemedButton* import_button() const { return import_; }
    ThemedButton* undo_button() const { return undo_btn_; }
    ThemedButton* draft_button() const { return draft_; }
    ThemedButton* approve_button() const { return approve_btn_; }
    ThemedButton* reject_button() const { return reject_btn_; }
    ThemedButton* needs_button() const { return needs_btn_; }
    ThemedButton* add_objective_button() const { return add_obj_; }
    // The "Use for this field" buttons of the WoW evidence: role and candidate index.
    struct UseButton {
        std::string role;
        std::size_t index;
        ThemedButton* button;
    };
    const std::vector<UseButton>& use_buttons() const { return use_buttons_; }
    // The header lines of the two evidence panels, in order (for tests and the self-check).
    const std::vector<QLabel*>& evidence_lines() const { return evidence_lines_; }
    void use_candidate(const std::string& role, std::size_t index);

    // Shows a map (none: nothing shown).
    void show_map(std::optional<std::int64_t> map_id);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void build();
    QWidget* build_header(QWidget* parent);
    void build_advisory(QWidget* parent, QVBoxLayout* column);
    void build_wow_evidence(QWidget* parent, QVBoxLayout* column);
    QWidget* build_form(QWidget* parent);
    QWidget* build_map_panel(QWidget* parent);
    QWidget* build_footer(QWidget* parent);
    void prefill();
    void committed(const QuestCorrection& stored, const char* status_key);
    void set_status(const QString& text, const QColor& colour);
    // Validates the record and shows the issues; the validation result's lists.
    std::pair<std::vector<std::string>, std::vector<std::string>> show_validation(const QuestCorrection& record);
    QString pick_target_label(const PickTarget& target) const;
    std::string writer() const;
    void run_action(const std::string& where, const std::function<void()>& action);

    PageHost& host_;
    VerifyServices services_;
    QuestId qid_;
    VerifyCandidate candidate_;
    VerifySaved on_saved_;
    std::shared_ptr<const GameDataSnapshot> game_data_;
    std::string quest_name_;
    std::vector<QString> zone_labels_;
    std::vector<std::pair<QString, std::int64_t>> zone_choices_;
    std::optional<ReviewAdvisory> advisory_;
    std::optional<LocationProposal> proposal_;

    std::vector<ObjectiveNode*> obj_nodes_;
    QVBoxLayout* obj_column_ = nullptr;
    QWidget* obj_host_ = nullptr;
    std::optional<PickTarget> armed_;
    OnPick on_pick_;
    std::optional<std::int64_t> shown_map_;

    QLabel* issues_ = nullptr;
    QLabel* pick_line_ = nullptr;
    QLabel* map_title_ = nullptr;
    QLabel* info_ = nullptr;
    QLabel* candidate_line_ = nullptr;
    MapView* map_ = nullptr;
    ThemedButton* import_ = nullptr;
    ThemedButton* undo_btn_ = nullptr;
    ThemedButton* draft_ = nullptr;
    ThemedButton* approve_btn_ = nullptr;
    ThemedButton* reject_btn_ = nullptr;
    ThemedButton* needs_btn_ = nullptr;
    ThemedButton* add_obj_ = nullptr;
    std::vector<UseButton> use_buttons_;
    std::vector<QLabel*> evidence_lines_;
};

// The status of a correction as the review table and the editor show it.
QString status_text(const Translator& tr, const std::optional<std::string>& status);

}  // namespace helmdeck
