#pragma once
// The WoW evidence inbox ("woevidence"): every quest the location sync
// observed in the player's own game sessions, with the pickup (START) and
// turn-in (END) proposals, the trust of the evidence and how the proposals
// compare with the canonical endpoints. A double-click opens the
// verification editor, where the player takes a proposal into a field;
// the page itself applies nothing. Window thread only.

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include <QPointer>

#include "helmdeck/evidence/location_sync.hpp"
#include "helmdeck/gui/pages/page.hpp"
#include "helmdeck/gui/pages/review/quest_verify_dialog.hpp"
#include "helmdeck/questreview/inbox_cells.hpp"
#include "helmdeck/questreview/review_files.hpp"

class QComboBox;
class QLabel;
class QLineEdit;

namespace helmdeck {

class DataTable;
class ThemedButton;

struct WoEvidenceServices {
    std::filesystem::path staging;
    // The canonical endpoints, or none when the game data cannot be loaded.
    std::function<std::shared_ptr<const EndpointMap>()> endpoints;
    std::function<bool()> busy;
    std::function<void()> start_location_sync;
    std::function<VerifyServices()> verify;
};

class WoEvidencePage : public Page {
    Q_OBJECT
public:
    WoEvidencePage(QWidget* parent, PageHost& app, WoEvidenceServices services);

    void build() override;
    void on_show() override;
    QString title() const override;
    void location_sync_done(const LocationSyncResult& result);

    void reload();
    void apply_filters();
    void edit_verify();

    QLabel* card_label(int index) const { return cards_.at(static_cast<std::size_t>(index)); }
    QLabel* source_label() const { return source_; }
    QLineEdit* search_entry() const { return search_; }
    QComboBox* role_box() const { return role_; }
    QComboBox* trust_box() const { return trust_; }
    QComboBox* canon_box() const { return canon_; }
    DataTable* table() const { return table_; }
    ThemedButton* sync_button() const { return sync_; }
    ThemedButton* edit_button() const { return edit_; }
    const std::vector<EvidenceInboxRow>& rows() const { return rows_; }
    QuestVerifyDialog* editor() const { return editor_; }

private:
    WoEvidenceServices services_;
    ReviewFiles files_;
    std::shared_ptr<const LocationProposals> proposals_;
    std::shared_ptr<const EndpointMap> endpoints_;
    std::vector<EvidenceInboxRow> rows_;
    std::vector<QLabel*> cards_;
    QLabel* source_ = nullptr;
    QLineEdit* search_ = nullptr;
    QComboBox* role_ = nullptr;
    QComboBox* trust_ = nullptr;
    QComboBox* canon_ = nullptr;
    DataTable* table_ = nullptr;
    ThemedButton* sync_ = nullptr;
    ThemedButton* edit_ = nullptr;
    QPointer<QuestVerifyDialog> editor_;
};

}  // namespace helmdeck
