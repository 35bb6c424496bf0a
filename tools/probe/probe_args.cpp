#include "probe_args.hpp"

#include <algorithm>
#include <cstdio>

namespace probe {

ProbeArgs::ProbeArgs(const std::vector<std::string>& words, const std::vector<std::string>& flags) {
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (w.size() > 2 && w.rfind("--", 0) == 0) {
            const std::string name = w.substr(2);
            if (std::find(flags.begin(), flags.end(), name) != flags.end()) {
                flags_set_.push_back(name);
                continue;
            }
            if (i + 1 >= words.size()) throw UsageError("option --" + name + " needs a value");
            options_[name] = words[++i];
        } else {
            positional_.push_back(w);
        }
    }
}

std::optional<std::string> ProbeArgs::option(const std::string& name) const {
    auto it = options_.find(name);
    if (it == options_.end()) return std::nullopt;
    return it->second;
}

std::string ProbeArgs::required(const std::string& name) const {
    auto v = option(name);
    if (!v) throw UsageError("missing --" + name);
    return *v;
}

bool ProbeArgs::flag(const std::string& name) const {
    return std::find(flags_set_.begin(), flags_set_.end(), name) != flags_set_.end();
}

void print_line(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
}

}  // namespace probe
