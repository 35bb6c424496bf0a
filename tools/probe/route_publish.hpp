#pragma once
// route compile | validate | export: a stored draft through compilation,
// validation and the custom-routes export.

#include "probe_args.hpp"

namespace probe {

int route_compile(const ProbeArgs& args);
int route_validate(const ProbeArgs& args);
int route_export(const ProbeArgs& args);

}  // namespace probe
