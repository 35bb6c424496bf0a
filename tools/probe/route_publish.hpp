#pragma once
// route compile | validate | export: a stored draft through compilation,
// validation and the custom-routes export.

#include "probe_args.hpp"

namespace probe {

int route_compile(const Command& cmd);
int route_validate(const Command& cmd);
int route_export(const Command& cmd);

}  // namespace probe
