// The settings file of any bytes: loaded (defaults for a damaged file, which
// is moved aside) and saved again.
#include "fuzz_support.hpp"
#include "helmdeck/frame/paths.hpp"
#include "helmdeck/frame/settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::ScratchFolder scratch;
    helmdeck::PathRoots roots;
    roots.workspace = scratch.path() / "ws";
    roots.pkg_dir = scratch.path() / "pkg";
    roots.repo_root = scratch.path() / "repo";
    roots.install_root = roots.workspace;
    const helmdeck::Paths paths = helmdeck::Paths::from_roots(roots);
    scratch.write("ws/state/helmdeck_settings.json", fuzz::text_of(data, size));
    helmdeck::Settings settings(paths);
    (void)settings.get(helmdeck::setting::language);
    settings.save();
    return 0;
}
