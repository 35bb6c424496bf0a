#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "helmdeck/frame/settings.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/json/json_writer.hpp"
#include "helpers/scratch_dir.hpp"

// A worker reads settings while the window thread changes and saves them
// (also through the writer thread);
// built with the address sanitizer, an unguarded read of a value being
// replaced shows up as a use of freed memory.
TEST(SettingsConcurrency, ReadsWhileTheWindowThreadSetsAndSaves) {
    ScratchDir dir;
    helmdeck::PathRoots roots;
    roots.workspace = dir / "ws";
    roots.pkg_dir = dir / "pkg";
    helmdeck::Settings settings(helmdeck::Paths::from_roots(roots));
    const std::string values[] = {"short", std::string(300, 'L'), "", std::string(5000, 'x')};
    std::atomic<bool> stop{false};
    std::atomic<int> odd{0};
    std::thread reader([&] {
        while (!stop) {
            const std::string text = settings.get(helmdeck::setting::rev_filter_preset);
            if (text != "all" && text != values[0] && text != values[1] && text != values[2] && text != values[3]) ++odd;
            const auto snapshot = settings.snapshot();
            if (snapshot.size() < 24) ++odd;
        }
    });
    for (int i = 0; i < 400; ++i) {
        settings.set(helmdeck::setting::rev_filter_preset, values[i % 4]);
        settings.store("extra_" + std::to_string(i % 7), i);
        if (i % 50 == 0) settings.save();
        if (i % 10 == 5) settings.save_soon();  // written by the settings' own writer thread meanwhile
    }
    stop = true;
    reader.join();
    settings.flush();
    EXPECT_EQ(odd.load(), 0);
    EXPECT_EQ(helmdeck::OrderedJson::parse(helmdeck::read_file(settings.path()))[helmdeck::setting::rev_filter_preset.key()],
              values[395 % 4]);
}
