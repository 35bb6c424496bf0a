/*
 * Writes text by its length, so embedded zero bytes are kept.
 */
#include "probe_args.hpp"

#include <cstdio>

namespace probe {

void print_line(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
}

}  // namespace probe
