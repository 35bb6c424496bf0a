#pragma once
// Shared by the test folders: include as "helpers/splitmix_rng.hpp".
// A small deterministic random generator (splitmix64) for generated test
// corpora, so a corpus is the same on every run and every machine.

#include <cstddef>
#include <cstdint>
#include <vector>

struct SplitMixRng {
    std::uint64_t s;
    std::uint64_t next() {
        std::uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
    bool chance(int percent) { return below(100) < static_cast<std::size_t>(percent); }
    template <class T>
    const T& pick(const std::vector<T>& items) {
        return items[below(items.size())];
    }
};
