#pragma once
// The command lines of the separate programs (hk-probe, fixturegen and the
// first-generation programs), parsed with CLI11 from one table of command
// forms: each form names its words ("route", "new"), its positional
// arguments, its options and its switches, and a help text. `--help` on the
// program, on a group of commands and on every command prints its forms and
// options to standard output and exits 0; a usage error prints one line
// naming the problem to standard error and exits 2.
//
// A parsed command hands its values out of CLI11's options, converted to the
// type the command asks for; an argument's check (a CLI11 validator) refuses
// a bad value before the command runs, as a usage error with the check's own
// message.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include <CLI/CLI.hpp>

namespace helmdeck::cli {

// The check of one given value, run by CLI11 as a validator before the
// command runs: answers why the value is refused (the usage error's whole
// line, after the program's name), or nothing for a good value. It may
// rewrite the value into the form CLI11 converts (a number's decimal
// digits). `name` is the argument's, for the message.
using Check = std::function<std::string(const std::string& name, std::string& value)>;

// A positional ("FILE"), an option ("--workspace") or a switch ("--stats").
struct Argument {
    std::string name;
    std::string help;
    bool required = false;
    bool repeats = false;  // an option that may be given more than once
    Check check = {};  // none: any text
    // An environment variable whose non-empty value stands in for the
    // option when it is not given.
    std::string env = {};
};

struct CommandForm {
    std::vector<std::string> path;      // the command's words, "route", "new"
    std::string help;
    std::vector<Argument> positionals = {};  // in order
    bool last_positional_repeats = false;    // the last positional takes any number of words
    std::vector<Argument> options = {};
    std::vector<Argument> switches = {};
};

// The command the command line named, with its values. It keeps the parser
// alive: the values are read from CLI11's options.
namespace detail {

// The parser and the places CLI11 writes the values it parses into (the
// command reads them back from the options).
struct Parser {
    Parser(const std::string& about, const std::string& program) : root(about, program) {}
    CLI::App root;
    std::vector<std::unique_ptr<std::string>> texts;
    std::vector<std::unique_ptr<std::vector<std::string>>> lists;
};

}  // namespace detail

class ParsedCommand {
public:
    ParsedCommand(const CommandForm& form, std::shared_ptr<const detail::Parser> root, const CLI::App& app)
        : form_(&form), root_(std::move(root)), app_(&app) {}

    const CommandForm& form() const { return *form_; }
    // The command's words: "route", "new".
    const std::vector<std::string>& path() const { return form_->path; }

    // Whether the positional, option or switch was given (or its
    // environment variable stood in). One the command does not take is
    // never given, so helpers shared by several commands can ask.
    bool has(const std::string& name) const {
        const CLI::Option* option = app_->get_option_no_throw(name);
        return option != nullptr && option->count() > 0;
    }

    // The value of a given positional or option, converted by CLI11 to T;
    // asking for an argument that was not given is a fault of the command.
    template <class T = std::string>
    T get(const std::string& name) const {
        if (!has(name)) throw std::logic_error(name + " was not given");
        return app_->get_option(name)->as<T>();
    }

    template <class T = std::string>
    std::optional<T> find(const std::string& name) const {
        if (!has(name)) return std::nullopt;
        return get<T>(name);
    }

    // Every value of a repeating option or of the repeating last positional.
    std::vector<std::string> all(const std::string& name) const {
        if (!has(name)) return {};
        return get<std::vector<std::string>>(name);
    }

private:
    const CommandForm* form_;
    std::shared_ptr<const detail::Parser> root_;
    const CLI::App* app_;
};

// Header only: the core library itself parses no command line.
//
// parse_error_exit: the exit code of a parse error: 0 after printing the
// asked-for help to `out`, else 2 after one line "<program>: <problem>" on `err`.
//
// parse_command: parses the command line against the forms; an exit code
// when the command line was a help request or a usage error. An exception a
// check throws instead of answering a refusal passes through unchanged.

namespace detail {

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

// A check's refusal comes back from CLI11 as "NAME: message"; the line
// printed is the message alone.
inline std::string refusal_message(const CLI::ValidationError& error) {
    const std::string text = error.what();
    const std::size_t colon = text.find(": ");
    return colon == std::string::npos ? text : text.substr(colon + 2);
}

inline void add_checks(CLI::Option* option, const Argument& a) {
    // A transform, so that the check's rewrite reaches the value; no
    // description, so that the help shows the option as it shows any text.
    if (a.check)
        option->transform(CLI::Validator(
            [check = a.check, name = a.name](std::string& value) { return check(name, value); }, ""));
    if (!a.env.empty()) option->envname(a.env);
    if (a.required) option->required();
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
    auto parser = std::make_shared<detail::Parser>(about, program);
    CLI::App* root = &parser->root;
    auto& texts = parser->texts;
    auto& lists = parser->lists;
    root->require_subcommand(1);
    std::map<std::string, CLI::App*> groups;
    std::vector<CLI::App*> apps;
    for (const CommandForm& form : forms) {
        CLI::App* parent = detail::group_of(*root, groups, form.path, form.path.size() - 1);
        CLI::App* app = parent->add_subcommand(form.path.back(), form.help);
        apps.push_back(app);
        for (std::size_t p = 0; p < form.positionals.size(); ++p) {
            const Argument& a = form.positionals[p];
            CLI::Option* option = nullptr;
            if (form.last_positional_repeats && p + 1 == form.positionals.size()) {
                lists.push_back(std::make_unique<std::vector<std::string>>());
                option = app->add_option(a.name, *lists.back(), a.help);
            } else {
                texts.push_back(std::make_unique<std::string>());
                option = app->add_option(a.name, *texts.back(), a.help);
            }
            detail::add_checks(option, a);
        }
        for (const Argument& a : form.options) {
            CLI::Option* option = nullptr;
            if (a.repeats) {
                lists.push_back(std::make_unique<std::vector<std::string>>());
                option = app->add_option(a.name, *lists.back(), a.help)
                             ->expected(1)
                             ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
            } else {
                texts.push_back(std::make_unique<std::string>());
                option = app->add_option(a.name, *texts.back(), a.help);
            }
            detail::add_checks(option, a);
        }
        for (const Argument& a : form.switches) app->add_flag(a.name, a.help);
    }
    try {
        root->parse(argc, argv);
    } catch (const CLI::RequiredError& error) {
        // A word that names no command leaves "a subcommand is required":
        // name the word instead.
        const std::vector<std::string> left = root->remaining(true);
        if (!left.empty() && !left.front().empty() && left.front()[0] != '-') {
            err << program << ": unknown command " << left.front() << std::endl;
            return 2;
        }
        return parse_error_exit(*root, error, out, err);
    } catch (const CLI::ValidationError& error) {
        err << program << ": " << detail::refusal_message(error) << std::endl;
        return 2;
    } catch (const CLI::ParseError& error) {
        return parse_error_exit(*root, error, out, err);
    }
    for (std::size_t i = 0; i < forms.size(); ++i)
        if (apps[i]->parsed()) return ParsedCommand(forms[i], parser, *apps[i]);
    err << program << ": no command given" << std::endl;
    return 2;
}

}  // namespace helmdeck::cli
