/*
 * Gathers the known quest ids into two separate sets, so that a quest backed only by a correction
 * can be told from one in the catalogue.
 */
#include "helmdeck/sharing/share_known_quests.hpp"

#include "helmdeck/corrections/correction_store.hpp"
#include "helmdeck/gamedata/game_data.hpp"

namespace helmdeck {

KnownQuests default_known_quests(const GameDataSnapshot& data, const CorrectionStore* corrections) {
    KnownQuests known;
    for (const auto& [qid, _] : data.catalog) known.catalogue.insert(qid);
    if (corrections) {
        try {
            for (const long long qid : corrections->approved_ids()) known.corrections.insert(qid);
        } catch (const std::exception&) {
            // Ids inserted before the exception are dropped too, so no partial set remains.
            known.corrections.clear();  // an unreadable overlay: the catalogue alone
        }
    }
    return known;
}

}  // namespace helmdeck
