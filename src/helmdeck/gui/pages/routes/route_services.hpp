#pragma once
// What the route pages and their dialogs (quest picker, export dialog,
// share dialogs) need of the hub, as plain functions: the stores, the game
// data, the player's corrections and progress, the recommendation scan over
// the program-wide official coverage, the AddOns folder and the game-running
// check, the route validation's options and the file dialogs. The hub
// fills it (app/route_pages.hpp); tests replace single entries.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QMetaObject>

#include "helmdeck/compilation/route_validation.hpp"
#include "helmdeck/coverage/quest_recommendation.hpp"
#include "helmdeck/gui/widgets/file_picker.hpp"
#include "helmdeck/maps/map_artwork.hpp"
#include "helmdeck/routeview/route_view.hpp"
#include "helmdeck/sharing/route_share.hpp"

class QObject;

namespace helmdeck {

class Dialogs;
class ProfileStore;
class RouteStore;
class Settings;

struct RouteServices {
    Settings* settings = nullptr;
    std::function<void()> save_settings;
    Dialogs* dialogs = nullptr;
    std::function<ProfileStore&()> profiles;
    std::function<RouteStore&()> routes;
    // The current snapshot of the canonical game data.
    std::function<std::shared_ptr<const GameDataSnapshot>()> game_data;
    // The effective endpoints (approved corrections over the canonical ones).
    std::function<SidesLookup(const std::shared_ptr<const GameDataSnapshot>&)> sides;
    // The recommendation scan of one profile and route: imported progress,
    // approved pins and the program-wide official coverage as far as built.
    std::function<std::vector<RecommendationRow>(const PersonalProfile& profile, const std::vector<QuestId>& route)>
        scan;
    // Whether the program-wide official coverage index is built; asking
    // starts its building on the runner when it is not.
    std::function<bool()> coverage_ready;
    // Calls `done` on the context's thread after every finished background
    // operation (the coverage build among them) while `context` lives.
    std::function<QMetaObject::Connection(QObject* context, std::function<void()> done)> after_operation;
    // The validation options of a snapshot (resolver and wire gate).
    std::function<ValidationOptions(const std::shared_ptr<const GameDataSnapshot>&)> validation;
    // The quest ids a share import can use.
    std::function<KnownQuests()> known_quests;
    // The detected AddOns folder, or none.
    std::function<std::optional<std::filesystem::path>()> addons_dir;
    std::function<bool()> game_running;
    std::string app_version;
    MapFolders folders;
    OpenFilePicker open_file = native_open_file_picker();
    SaveFilePicker save_file = native_save_file_picker();
};

}  // namespace helmdeck
