#pragma once
// The hub's "mapextract" operation: the client map extraction of the game
// folder named in the settings (or the first standard client folder) into
// the artwork lookup's writable folder, each log line passed on as progress.

#include "helmdeck/frame/operation_descriptor.hpp"
#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

OperationDescriptor map_extract_operation();

// The run-log line after a success: how many of the report's zones got
// artwork ("complete" or "partial") out of all of them.
std::string map_extract_done_line(const Translator& translator, const Json& report);

}  // namespace helmdeck
