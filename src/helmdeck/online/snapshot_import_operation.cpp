/*
 * Describes the import operation to its host: the texts shown at the start, the check that a
 * folder was given, and the work, whose value is the import result as JSON.
 */
#include "helmdeck/online/snapshot_import_operation.hpp"

#include "helmdeck/frame/paths.hpp"
#include "helmdeck/online/provider_seed.hpp"

namespace helmdeck {

OperationDescriptor snapshot_import_operation() {
    OperationDescriptor d;
    d.name = SNAPSHOT_IMPORT_OPERATION;
    d.start_text = [](const Translator&, const OperationArgs& args) {
        const std::string folder = args.folder ? args.folder->string() : std::string();
        return OperationStartText{"Snapshot import", "copying snapshot\u2026", "Snapshot import: " + folder};
    };
    d.launch = [](OperationHost& host, const OperationArgs& args) -> std::optional<OperationLaunch> {
        if (!args.folder || args.folder->empty()) return std::nullopt;
        // Both captures are copies, because the work runs after this call has returned and must
        // not refer to its arguments.
        return OperationLaunch{[folders = SeedFolders::of(host.paths()), folder = *args.folder](OperationRunner&) -> std::any {
                                   return ProviderSeed(folders).import_snapshot_dir(folder).to_json();
                               },
                               {}};
    };
    d.result_pages = {"dbupdate"};
    return d;
}

}  // namespace helmdeck
