#include <string>

#include "commands.hpp"
#include "helmdeck/frame/translation.hpp"
#include "probe_args.hpp"

namespace probe {

namespace {

// A NAME=VALUE word (checked): the value is JSON when it parses as JSON
// (numbers, null, true/false, quoted text), else the word's text as it stands.
std::pair<std::string, helmdeck::Json> named_value(const std::string& word) {
    const auto eq = word.find('=');
    const std::string text = word.substr(eq + 1);
    helmdeck::Json value = helmdeck::Json::parse(text, nullptr, false);
    if (value.is_discarded()) value = text;
    return {word.substr(0, eq), std::move(value)};
}

}  // namespace

// tr [--lang L] KEY [NAME=VALUE ...]: the looked-up text, plain.
int cmd_tr(const Command& cmd) {
    helmdeck::Translator translator;
    if (const auto lang = cmd.find("--lang")) translator.set_language(*lang);
    helmdeck::TrArgs values;
    for (const std::string& word : cmd.all("NAME=VALUE")) values.push_back(named_value(word));
    print_line(translator.tr(cmd.get("KEY"), values));
    return 0;
}

}  // namespace probe
