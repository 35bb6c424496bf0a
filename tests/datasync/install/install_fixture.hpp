#pragma once
// A temporary game folder "Interface/AddOns" holding the route addon
// "Wayloft", built pack trees, a journal, and a file-operations seam that
// fails one chosen step.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>

#include "helmdeck/datasync/install/pack_install.hpp"
#include "helmdeck/datasync/pack/datasync_pack.hpp"
#include "helmdeck/datasync/release_schema.hpp"
#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helpers/scratch_dir.hpp"

struct GameFolder {
    ScratchDir dir;
    std::filesystem::path interface_dir = dir / "Interface";
    std::filesystem::path addons = interface_dir / "AddOns";
    std::filesystem::path backups = interface_dir / "Wayloft_backups";
    std::filesystem::path installed_copy = dir / "state/datasync_installed_release.json";
    std::filesystem::path backup_copy = dir / "state/datasync_backup_release.json";
    helmdeck::DataSyncState state{dir / "state/datasync_state.json"};
    // Steps of the seam so far, and the one (1-based) that fails; 0: none.
    int steps = 0;
    int fail_at = 0;
    bool game_running = false;

    GameFolder() {
        std::filesystem::create_directories(addons / "Wayloft");
        dir.write("Interface/AddOns/Wayloft/Wayloft.toc", "## Title: Wayloft\n");
    }

    static helmdeck::Json release(const std::string& version, int records = 2) {
        helmdeck::Json list = helmdeck::Json::array();
        for (int i = 1; i <= records; ++i) {
            helmdeck::Json r = helmdeck::blank_record(static_cast<std::uint64_t>(i));
            r["source"] = "TEST";
            r["name"] = "Quest " + std::to_string(i) + " of " + version;
            list.push_back(r);
        }
        return helmdeck::Json{{"kind", helmdeck::RELEASE_KIND}, {"schemaVersion", 1}, {"dbVersion", version},
                              {"records", list}};
    }

    // The built tree of a release, outside the game folder.
    std::filesystem::path tree(const helmdeck::Json& release) const {
        return helmdeck::stage_pack(release, dir / ("build-" + release["dbVersion"].get<std::string>()), "1.0");
    }

    // 2026-10-18 09:30:00 UTC plus the given seconds.
    static helmdeck::stamps::TimePoint at(int seconds) {
        return helmdeck::stamps::TimePoint(std::chrono::seconds(1792315800 + seconds));
    }

    void step() {
        if (++steps == fail_at) throw helmdeck::IoError("injected failure");
    }

    helmdeck::PackSwapOptions options(int seconds) {
        helmdeck::PackSwapOptions o;
        o.wow_running = [this] { return game_running; };
        o.installed_copy = installed_copy;
        o.backup_copy = backup_copy;
        o.now = at(seconds);
        o.ops.renames.before_rename = [this](std::string_view, const std::filesystem::path&,
                                             const std::filesystem::path&) { step(); };
        o.ops.copy_folder = [this](const std::filesystem::path& from, const std::filesystem::path& to) {
            step();
            std::filesystem::copy(from, to, std::filesystem::copy_options::recursive);
        };
        return o;
    }

    helmdeck::PackInstallResult install(const helmdeck::Json& release, int seconds) {
        return helmdeck::install_tree(tree(release), addons, state, release, helmdeck::PROVENANCE_PUBLISHED,
                                      options(seconds));
    }
    helmdeck::PackRollbackResult rollback(int seconds) { return helmdeck::rollback(addons, state, options(seconds)); }

    // Every file and folder below "Interface" with the files' bytes.
    std::map<std::string, std::string> listing() const {
        std::map<std::string, std::string> out;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(interface_dir))
            out[std::filesystem::relative(entry.path(), interface_dir).string()] =
                entry.is_regular_file() ? helmdeck::read_file(entry.path()) : "<dir>";
        return out;
    }

    // The dbVersion line of the pack's table of contents in a folder.
    static std::string toc_version(const std::filesystem::path& pack) {
        const std::string toc = helmdeck::read_file(pack / "Wayloft_DataSync.toc");
        const auto at = toc.find("## Version: ");
        return toc.substr(at + 12, toc.find('\n', at) - at - 12);
    }
};

// The code of the UpdateError the call raises, or "none".
template <class Call>
std::string refusal_of(Call&& call) {
    try {
        call();
    } catch (const helmdeck::HelmdeckError& e) {
        return e.what();
    }
    return "none";
}
