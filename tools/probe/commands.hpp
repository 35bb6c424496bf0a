#pragma once
// The hk-probe command groups. Each group lives in its own cmd_<group>.cpp
// and receives the words after its name.

#include <string>
#include <vector>

namespace probe {

using Words = std::vector<std::string>;

int cmd_json(const Words& words);

// settings
int cmd_settings(const Words& words);

// tr
int cmd_tr(const Words& words);

// lua, gamedata
int cmd_lua(const Words& words);
int cmd_gamedata(const Words& words);

// profile, route, share
int cmd_profile(const Words& words);
int cmd_route(const Words& words);
int cmd_share(const Words& words);

// coverage
int cmd_coverage(const Words& words);

// corrections, maps
int cmd_corrections(const Words& words);
int cmd_maps(const Words& words);
int cmd_questindex(const Words& words);

// casc, blp, and the client map extraction under maps (tiles, extract, status)
int cmd_casc(const Words& words);
int cmd_blp(const Words& words);
int cmd_maps_client(const Words& words);

// datasync
int cmd_datasync(const Words& words);

// providers, online
int cmd_providers(const Words& words);
int cmd_online(const Words& words);

// eq, candidates (the candidate pass's decoder and engine)
int cmd_eq(const Words& words);
int cmd_candidates(const Words& words);
int cmd_tooltip(const Words& words);
int cmd_discovery(const Words& words);

// wow (the game's saved variables)
int cmd_wow(const Words& words);
int cmd_locations(const Words& words);
int cmd_bugs(const Words& words);

// cache scan
// int cmd_cache(const Words& words);

}  // namespace probe
