#pragma once
// The "snapimport" operation: a folder the user picked, imported as a local
// provider snapshot (ProviderSeed::import_snapshot_dir) on the runner's
// worker, since it copies up to MAX_SNAPSHOT_BYTES. Its value is the
// import's result map ({ok, provider, snapshot, files, path, reused,
// error}); a refusal is data (ok false), a failed copy fails the operation.
// Started with the folder as the start's `folder`; without one it does not
// start.

#include "helmdeck/frame/operation_descriptor.hpp"

namespace helmdeck {

inline constexpr const char* SNAPSHOT_IMPORT_OPERATION = "snapimport";

OperationDescriptor snapshot_import_operation();

}  // namespace helmdeck
