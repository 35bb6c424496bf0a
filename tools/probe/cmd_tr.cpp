#include <string>

#include "commands.hpp"
#include "helmdeck/frame/translation.hpp"
#include "probe_args.hpp"

namespace probe {

namespace {

// A NAME=VALUE word: the value is JSON when it parses as JSON (numbers, null,
// true/false, quoted text), else the word's text as it stands.
std::pair<std::string, helmdeck::Json> named_value(const std::string& word) {
    const auto eq = word.find('=');
    if (eq == std::string::npos || eq == 0) throw UsageError("tr: expected NAME=VALUE, got \"" + word + "\"");
    const std::string text = word.substr(eq + 1);
    helmdeck::Json value = helmdeck::Json::parse(text, nullptr, false);
    if (value.is_discarded()) value = text;
    return {word.substr(0, eq), std::move(value)};
}

}  // namespace

// tr [--lang L] KEY [NAME=VALUE ...]: the looked-up text, plain.
int cmd_tr(const Words& words) {
    ProbeArgs args(words);
    const auto& pos = args.positional();
    if (pos.empty()) throw UsageError("tr [--lang L] KEY [NAME=VALUE ...]");
    helmdeck::Translator translator;
    if (const auto lang = args.option("lang")) translator.set_language(*lang);
    helmdeck::TrArgs values;
    for (std::size_t i = 1; i < pos.size(); ++i) values.push_back(named_value(pos[i]));
    print_line(translator.tr(pos[0], values));
    return 0;
}

}  // namespace probe
