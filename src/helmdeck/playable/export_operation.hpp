#pragma once
// The "playable_export" operation: the fallback store regenerated from the
// correction store and the location sync, then the playable export of the
// workspace's staging folder, on the hub's worker. Its value is the export
// document; the verification page is handed it.

#include <functional>
#include <memory>

#include "helmdeck/frame/operation_descriptor.hpp"

namespace helmdeck {

class GameData;
class CorrectionStore;

struct PlayableExportSources {
    std::function<std::shared_ptr<GameData>()> game_data;
    std::function<std::shared_ptr<CorrectionStore>()> corrections;
};

OperationDescriptor playable_export_operation(PlayableExportSources sources);

}  // namespace helmdeck
