#pragma once
// The quest ids a share import can use on this side: every quest of the
// canonical catalogue and every quest with an approved correction of the
// player. Ids known only through corrections are imported but reported,
// since route validation refuses quests outside the catalogue.

#include "helmdeck/sharing/route_share.hpp"

namespace helmdeck {

class GameDataSnapshot;
class CorrectionStore;

// `corrections` may be null (no store); when it cannot be read the
// catalogue alone counts.
KnownQuests default_known_quests(const GameDataSnapshot& data, const CorrectionStore* corrections);

}  // namespace helmdeck
