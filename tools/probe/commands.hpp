#pragma once
// The hk-probe command groups. Each group lives in its own cmd_<group>.cpp
// and receives the parsed command (its words: `path()`).

#include "probe_args.hpp"

namespace probe {

int cmd_json(const Command& cmd);

// settings
int cmd_settings(const Command& cmd);

// tr
int cmd_tr(const Command& cmd);

// lua, gamedata
int cmd_lua(const Command& cmd);
int cmd_gamedata(const Command& cmd);

// profile, route, share
int cmd_profile(const Command& cmd);
int cmd_route(const Command& cmd);
int cmd_share(const Command& cmd);

// coverage
int cmd_coverage(const Command& cmd);

// corrections, maps
int cmd_corrections(const Command& cmd);
int cmd_maps(const Command& cmd);
int cmd_questindex(const Command& cmd);

// casc, blp, and the client map extraction under maps (tiles, extract, status)
int cmd_casc(const Command& cmd);
int cmd_blp(const Command& cmd);
int cmd_maps_client(const Command& cmd);

// datasync
int cmd_datasync(const Command& cmd);

// providers, online
int cmd_providers(const Command& cmd);
int cmd_online(const Command& cmd);

// eq, candidates (the candidate pass's decoder and engine)
int cmd_eq(const Command& cmd);
int cmd_candidates(const Command& cmd);
int cmd_tooltip(const Command& cmd);
int cmd_questsite(const Command& cmd);
int cmd_discovery(const Command& cmd);
int cmd_prepare(const Command& cmd);

// release (the review package)
int cmd_release(const Command& cmd);

// export (the playable export's contract), audit (the catalogue audit)
int cmd_export(const Command& cmd);
int cmd_audit(const Command& cmd);

// wow (the game's saved variables)
int cmd_wow(const Command& cmd);
int cmd_locations(const Command& cmd);
int cmd_bugs(const Command& cmd);

// The field verification (cmd_verify.cpp): questie quests|entities, verify run, fallback sync|optin.
int cmd_questie(const Command& cmd);
int cmd_verify(const Command& cmd);
int cmd_fallback(const Command& cmd);
// ledger, edit, rebuild, bundle (route maintenance)
int cmd_ledger(const Command& cmd);
int cmd_edit(const Command& cmd);
int cmd_rebuild(const Command& cmd);
int cmd_bundle(const Command& cmd);
// observe build|submit, review rows (cmd_observe.cpp).
int cmd_observe(const Command& cmd);
int cmd_review(const Command& cmd);

}  // namespace probe
