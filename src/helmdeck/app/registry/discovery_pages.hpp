#pragma once
// What the discovery feature's pages take of the hub (discovery_pages.cpp).

namespace helmdeck {

class DiscoveryState;
class HelmdeckApp;
struct PrepareResult;

// The window's one discovery journal (the program's services load it on
// first use and keep it); none when the journal is not part of the program.
DiscoveryState* discovery_state(HelmdeckApp& hub);

// The last successful candidate pass of this run, or none.
const PrepareResult* last_prepare(const HelmdeckApp& hub);

}  // namespace helmdeck
