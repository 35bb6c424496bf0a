// fixturegen: deterministic generators of demo and test data.

#include <cstdio>
#include <functional>
#include <map>
#include <string>

#include "generators.hpp"
#include "helmdeck/support/errors.hpp"

namespace {

using Generator = std::function<int(const fixturegen::Words&)>;

std::map<std::string, Generator> generator_table() {
    std::map<std::string, Generator> table;
    // demo
    table["demo"] = fixturegen::gen_demo;
    // cache
    table["cache"] = fixturegen::gen_cache;
    table["game"] = fixturegen::gen_game;
    // repo
    table["repo"] = fixturegen::gen_repo;
    // bundle
    table["bundle"] = fixturegen::gen_bundle;
    // feed
    table["feed"] = fixturegen::gen_feed;
    table["feedkey"] = fixturegen::gen_feedkey;
    // providers
    table["providers"] = fixturegen::gen_providers;
    table["fuzz-seeds"] = fixturegen::gen_fuzz_seeds;
    return table;
}

}  // namespace

int main(int argc, char** argv) {
    const auto table = generator_table();
    if (argc < 2 || !table.count(argv[1])) {
        std::fputs("usage: fixturegen GENERATOR OUT [options]\ngenerators:", stderr);
        for (const auto& [name, _] : table) std::fprintf(stderr, " %s", name.c_str());
        std::fputc('\n', stderr);
        return 2;
    }
    try {
        return table.at(argv[1])(fixturegen::Words(argv + 2, argv + argc));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", helmdeck::describe_exception(e).c_str());
        return 1;
    }
}
