#pragma once
// What the personal-route pages and dialogs get of the hub (the route
// builder, the simple route wizard, the profiles page): one RouteServices
// over the hub's stores, game data, corrections, character imports and the
// program-wide official coverage index.

#include "helmdeck/gui/pages/routes/route_services.hpp"

namespace helmdeck {

class HelmdeckApp;

RouteServices route_services(HelmdeckApp& hub);

}  // namespace helmdeck
