#pragma once
// The zones that the client map extraction covers, each uiMap id with its
// ordered chain of client world-map folder names (the first folder that
// holds a tile supplies it).

#include <string>
#include <vector>

namespace helmdeck {

struct ClientZone {
    long long map_id;
    std::vector<std::string> folders;
};

// The 52 zones, ascending by uiMap id.
const std::vector<ClientZone>& zozezod_folders();

// The zone of the id, or nothing when the extraction does not cover it.
const ClientZone* client_zone(long long map_id);

}  // namespace helmdeck
