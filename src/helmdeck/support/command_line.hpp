#pragma once
// The command lines of the separate programs (hk-probe, fixturegen and the
// first-generation programs), parsed with CLI11 from one table of command
// forms: each form names its words ("route", "new"), its positional
// arguments, its options and its switches, and a help text. `--help` on the
// program, on a group of commands and on every command prints its forms and
// options to standard output and exits 0; a usage error prints one line
// naming the problem to standard error and exits 2.
//
// A parsed command comes back as its normalised words (positional values,
// then "--option value" pairs, then switches) for the command's own handler.

#include <ostream>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <CLI/CLI.hpp>

namespace helmdeck::cli {

// A positional ("FILE"), an option ("--workspace") or a switch ("--stats").
struct Argument {
    std::string name;
    std::string help;
    bool required = false;
    bool repeats = false;  // an option that may be given more than once
};

struct CommandForm {
    std::vector<std::string> path;      // the command's words, "route", "new"
    std::string help;
    std::vector<Argument> positionals;  // in order
    bool last_positional_repeats = false;  // the last positional takes any number of words
    std::vector<Argument> options;
    std::vector<Argument> switches;
};

struct ParsedCommand {
    const CommandForm* form = nullptr;
    // The words after the command's first word: the rest of its path, the
    // positional values, "--option value" for each given option, each given switch.
    std::vector<std::string> words;
};

// Header only: the core library itself parses no command line.
//
// parse_error_exit: the exit code of a parse error: 0 after printing the
// asked-for help to `out`, else 2 after one line "<program>: <problem>" on `err`.
//
// parse_command: parses the command line against the forms; an exit code
// when the command line was a help request or a usage error.

namespace detail {

// Where one form's parsed values land; kept at fixed addresses for CLI11.
struct FormValues {
    CLI::App* app = nullptr;
    std::vector<std::unique_ptr<std::string>> positionals;
    std::vector<std::string> repeated;
    struct Given {
        CLI::Option* option;
        std::string name;
        std::unique_ptr<std::string> value;
        std::unique_ptr<std::vector<std::string>> values;  // a repeating option's
    };
    std::vector<Given> options;
    std::vector<std::pair<CLI::Option*, std::string>> switches;
};

inline CLI::App* group_of(CLI::App& root, std::map<std::string, CLI::App*>& groups, const std::vector<std::string>& path,
                   std::size_t depth) {
    std::string key;
    CLI::App* parent = &root;
    for (std::size_t i = 0; i < depth; ++i) {
        key += path[i] + " ";
        auto found = groups.find(key);
        if (found == groups.end()) {
            CLI::App* group = parent->add_subcommand(path[i], "commands: " + key + "...");
            group->require_subcommand(1);
            found = groups.emplace(key, group).first;
        }
        parent = found->second;
    }
    return parent;
}

}  // namespace detail

inline int parse_error_exit(const CLI::App& app, const CLI::ParseError& error, std::ostream& out, std::ostream& err) {
    if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
        app.exit(error, out, err);  // the help of the command that was asked for
        return 0;
    }
    err << app.get_name() << ": " << error.what() << std::endl;
    return 2;
}

inline std::variant<ParsedCommand, int> parse_command(const std::string& program, const std::string& about,
                                               const std::vector<CommandForm>& forms, int argc, const char* const* argv,
                                               std::ostream& out, std::ostream& err) {
    CLI::App root(about, program);
    root.require_subcommand(1);
    std::map<std::string, CLI::App*> groups;
    std::vector<detail::FormValues> values(forms.size());
    for (std::size_t i = 0; i < forms.size(); ++i) {
        const CommandForm& form = forms[i];
        detail::FormValues& v = values[i];
        CLI::App* parent = detail::group_of(root, groups, form.path, form.path.size() - 1);
        v.app = parent->add_subcommand(form.path.back(), form.help);
        for (std::size_t p = 0; p < form.positionals.size(); ++p) {
            const Argument& a = form.positionals[p];
            CLI::Option* option = nullptr;
            if (form.last_positional_repeats && p + 1 == form.positionals.size()) {
                option = v.app->add_option(a.name, v.repeated, a.help);
            } else {
                v.positionals.push_back(std::make_unique<std::string>());
                option = v.app->add_option(a.name, *v.positionals.back(), a.help);
            }
            if (a.required) option->required();
        }
        for (const Argument& a : form.options) {
            auto value = std::make_unique<std::string>();
            auto values = std::make_unique<std::vector<std::string>>();
            CLI::Option* option = a.repeats ? v.app->add_option(a.name, *values, a.help)->expected(1)
                                                  ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
                                            : v.app->add_option(a.name, *value, a.help);
            if (a.required) option->required();
            v.options.push_back({option, a.name, std::move(value), std::move(values)});
        }
        for (const Argument& a : form.switches) v.switches.emplace_back(v.app->add_flag(a.name, a.help), a.name);
    }
    try {
        root.parse(argc, argv);
    } catch (const CLI::RequiredError& error) {
        // A word that names no command leaves "a subcommand is required":
        // name the word instead.
        const std::vector<std::string> left = root.remaining(true);
        if (!left.empty() && !left.front().empty() && left.front()[0] != '-') {
            err << program << ": unknown command " << left.front() << std::endl;
            return 2;
        }
        return parse_error_exit(root, error, out, err);
    } catch (const CLI::ParseError& error) {
        return parse_error_exit(root, error, out, err);
    }
    for (std::size_t i = 0; i < forms.size(); ++i) {
        const detail::FormValues& v = values[i];
        if (!v.app->parsed()) continue;
        ParsedCommand parsed;
        parsed.form = &forms[i];
        parsed.words.assign(forms[i].path.begin() + 1, forms[i].path.end());
        std::size_t next = 0;
        for (std::size_t p = 0; p < forms[i].positionals.size(); ++p) {
            const bool repeats = forms[i].last_positional_repeats && p + 1 == forms[i].positionals.size();
            if (repeats) {
                parsed.words.insert(parsed.words.end(), v.repeated.begin(), v.repeated.end());
            } else {
                const CLI::Option* option = v.app->get_option(forms[i].positionals[p].name);
                if (option->count() > 0) parsed.words.push_back(*v.positionals[next]);
                ++next;
            }
        }
        for (const auto& given : v.options) {
            if (given.option->count() == 0) continue;
            const std::vector<std::string> each =
                given.values->empty() ? std::vector<std::string>{*given.value} : *given.values;
            for (const std::string& value : each) {
                parsed.words.push_back(given.name);
                parsed.words.push_back(value);
            }
        }
        for (const auto& [option, name] : v.switches)
            if (option->count() > 0) parsed.words.push_back(name);
        return parsed;
    }
    err << program << ": no command given" << std::endl;
    return 2;
}

}  // namespace helmdeck::cli
