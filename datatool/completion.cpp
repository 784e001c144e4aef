/*
 * Writes completion scripts for bash, zsh and fish from the options that a CLI11 App holds.
 * CompletionScript() first has Read() copy the App and its subcommands into plain Cmd and Opt
 * records, where Kind() sorts what each option or positional takes into a Takes value. Bash(),
 * Zsh() and Fish() then turn the same records into text, each mapping Takes to its shell's own way
 * of offering files, directories or words. Help texts and word lists pass through the quoting
 * function of the shell they are written for.
 */
#include "datatool/completion.h"

#include <CLI/CLI.hpp>
#include <vector>

namespace ds::datatool {

namespace {

// What a word after an option, or in a positional's place, may be.
enum class Takes { Nothing, Word, File, Directory, Subcommand };

// `choices` is filled only for an option whose type lists them in braces, and then `takes` is
// Word. A Word without choices is free text, for which the shells offer nothing.
struct Opt {
    std::vector<std::string> names;  // "-o", "--output"
    std::string help, value;         // value: what the help calls the word it takes
    Takes takes = Takes::Nothing;
    std::vector<std::string> choices;
};

// The top command has an empty name, which Bash() uses to tell it from a subcommand.
struct Cmd {
    std::string name, help;
    std::vector<Opt> options;
    std::vector<Takes> positionals;  // in order
};

// From the names the help shows: FILE, DIR or BOARD, SUBCOMMAND, and the
// {a,b} of a choice.
Takes Kind(const CLI::Option* o, std::vector<std::string>* choices) {
    const std::string type = o->get_type_name();
    const std::string& text = o->get_option_text();
    const std::string& name = o->get_name();
    // CLI11 appends a validator's description to the type name, so a choice reads
    // TEXT:{text,json}. Between the braces stand the words to offer.
    if (auto open = type.find('{'), close = type.find('}'); open != std::string::npos && close > open) {
        std::string list = type.substr(open + 1, close - open - 1);
        // The last word has no comma after it, so the search is clamped to the list's end; `at`
        // then passes the end and the loop stops. For "text,json" the commas found are at 4 and 9.
        // A word written as "a->1" keeps only the part before the arrow.
        for (size_t at = 0; at <= list.size();) {
            size_t comma = std::min(list.find(',', at), list.size());
            std::string choice = list.substr(at, comma - at);
            choices->push_back(choice.substr(0, choice.find("->")));
            at = comma + 1;
        }
        return Takes::Word;
    }
    // The option text comes first, since the help shows it in place of the type name. The search
    // is for capitals, so an option merely named --file does not count as taking a file.
    for (const std::string& s : {text, type, name}) {
        if (s.find("FILE") != std::string::npos) return Takes::File;
        if (s.find("DIR") != std::string::npos || s.find("BOARD") != std::string::npos) return Takes::Directory;
        if (s.find("SUBCOMMAND") != std::string::npos) return Takes::Subcommand;
    }
    return Takes::Word;
}

Cmd Read(const CLI::App& app, const std::string& name) {
    Cmd c{name, app.get_description(), {}, {}};
    for (const CLI::Option* o : app.get_options()) {
        if (o->get_group().empty()) continue;  // hidden
        std::vector<std::string> choices;
        Takes kind = Kind(o, &choices);
        // A positional keeps only its kind: the scripts go by its place, not its name. The order
        // of get_options() is thus the order on the command line.
        if (o->get_positional()) {
            c.positionals.push_back(kind);
            continue;
        }
        std::string value = o->get_option_text().empty() ? o->get_type_name() : o->get_option_text();
        // Cuts off what validators added to the type name: "TEXT:{text,json}" leaves "TEXT".
        value = value.substr(0, value.find(':'));
        // Kind() answers Word for a flag too, so the expected count decides: a maximum of 0 means
        // that no word follows.
        Opt opt{{}, o->get_description(), value, o->get_expected_max() == 0 ? Takes::Nothing : kind, choices};
        for (const std::string& s : o->get_snames()) opt.names.push_back("-" + s);
        for (const std::string& l : o->get_lnames()) opt.names.push_back("--" + l);
        c.options.push_back(opt);
    }
    return c;
}

std::vector<std::string> Names(const std::vector<Cmd>& subs) {
    std::vector<std::string> names;
    names.reserve(subs.size());
    for (const Cmd& c : subs) names.push_back(c.name);
    return names;
}

std::string Join(const std::vector<std::string>& words, const char* sep = " ") {
    std::string s;
    for (const std::string& w : words) s += (s.empty() ? "" : sep) + w;
    return s;
}

// Inside '...' of sh, and of fish.
std::string ShQuoted(const std::string& s) {
    std::string o = "'";
    // Nothing can be escaped inside sh's single quotes, so a quote closes the string, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'.
    for (char ch : s) o += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return o + "'";
}
std::string FishQuoted(const std::string& s) {
    std::string o = "'";
    for (char ch : s) {
        // Unlike sh, fish reads a backslash inside single quotes as an escape, so the backslash
        // itself needs one as well.
        if (ch == '\'' || ch == '\\') o += '\\';
        o += ch;
    }
    return o + "'";
}
// The text of a zsh _arguments spec, where [ ] : and \ mean something.
std::string ZshText(const std::string& s) {
    // This escapes for _arguments only; the finished spec still has to go through ShQuoted() for
    // the shell itself.
    std::string o;
    for (char ch : s) {
        if (ch == '[' || ch == ']' || ch == ':' || ch == '\\') o += '\\';
        o += ch;
    }
    return o;
}

// The script finds the subcommand among the words before the cursor and jumps to that command's
// block. A block tries three things in order: the value of the option just before the cursor, then
// option names if the word starts with a dash, then the positional that is due.
std::string Bash(const Cmd& top, const std::vector<Cmd>& subs) {
    const std::vector<std::string> names = Names(subs);
    auto optionWords = [](const Cmd& c) {
        std::vector<std::string> w;
        for (const Opt& o : c.options) w.insert(w.end(), o.names.begin(), o.names.end());
        return Join(w);
    };
    // The shell code that fills COMPREPLY for one kind of word. An error from compopt is hidden,
    // so completion goes on where it is not available.
    auto reply = [&](Takes t, const std::vector<std::string>& choices) -> std::string {
        switch (t) {
        case Takes::File: return "compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -f -- \"$cur\"))";
        case Takes::Directory: return "compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -d -- \"$cur\"))";
        case Takes::Subcommand: return "COMPREPLY=($(compgen -W " + ShQuoted(Join(names)) + " -- \"$cur\"))";
        case Takes::Word:
            return choices.empty() ? "COMPREPLY=()" : "COMPREPLY=($(compgen -W " + ShQuoted(Join(choices)) + " -- \"$cur\"))";
        case Takes::Nothing: break;
        }
        return "COMPREPLY=()";
    };
    std::string s =
        "# bash completion for daystats-data, written at build time from its own command line.\n"
        "_daystats_data() {\n"
        "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} sub= at=0 i n=0\n"
        "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
        "        case ${COMP_WORDS[i]} in\n"
        "        " + Join(names, "|") + ") sub=${COMP_WORDS[i]} at=$i; break ;;\n"
        "        esac\n"
        "    done\n"
        "    case $sub in\n";
    auto block = [&](const Cmd& c, const std::string& label) {
        s += "    " + label + ")\n";
        // The word after an option that takes one.
        std::vector<std::string> valued;
        // This case comes first and returns, so that an option's value is not completed as a
        // positional.
        s += "        case $prev in\n";
        for (const Opt& o : c.options) {
            if (o.takes == Takes::Nothing) continue;
            valued.push_back(Join(o.names, "|"));
            s += "        " + Join(o.names, "|") + ") " + reply(o.takes, o.choices) + "; return ;;\n";
        }
        s += "        esac\n";
        s += "        if [[ $cur == -* ]]; then COMPREPLY=($(compgen -W " + ShQuoted(optionWords(c)) +
             " -- \"$cur\")); return; fi\n";
        // No subcommand has been typed yet, so the only plain word to offer is a subcommand's
        // name.
        if (c.name.empty()) {
            s += "        " + reply(Takes::Subcommand, {}) + "\n        ;;\n";
            return;
        }
        // Which positional this is: the words since the subcommand that are
        // neither options nor their values.
        s += "        for ((i = at + 1; i < COMP_CWORD; i++)); do\n"
             "            case ${COMP_WORDS[i]} in\n";
        // An option with a value moves i one further, over the value. In "daystats-data SUB -o x"
        // with the cursor on the next word, -o at 2 skips x at 3, and n stays 0: the first
        // positional is due. This line must stand before the -*) pattern, which would match the
        // option and let its value be counted.
        if (!valued.empty()) s += "            " + Join(valued, "|") + ") ((i++)) ;;\n";
        s += "            -*) ;;\n"
             "            *) ((n++)) ;;\n"
             "            esac\n"
             "        done\n"
             "        case $n in\n";
        for (size_t p = 0; p < c.positionals.size(); ++p)
            s += "        " + std::to_string(p) + ") " + reply(c.positionals[p], {}) + " ;;\n";
        s += "        esac\n        ;;\n";
    };
    // The label '' matches the empty `sub` that the loop leaves when it finds no subcommand.
    block(top, "''");
    for (const Cmd& c : subs) block(c, c.name);
    s += "    esac\n}\ncomplete -F _daystats_data daystats-data\n";
    return s;
}

std::string Zsh(const Cmd& top, const std::vector<Cmd>& subs) {
    const std::vector<std::string> names = Names(subs);
    // The action part of an _arguments spec. A lone space says that a word is due but offers none.
    auto action = [&](Takes t, const std::vector<std::string>& choices) -> std::string {
        switch (t) {
        case Takes::File: return "_files";
        case Takes::Directory: return "_directories";
        case Takes::Subcommand: return "(" + Join(names) + ")";
        case Takes::Word: return choices.empty() ? " " : "(" + Join(choices) + ")";
        case Takes::Nothing: break;
        }
        return " ";
    };
    auto specs = [&](const Cmd& c, const std::string& indent) {
        std::string s;
        for (const Opt& o : c.options) {
            // Names that exclude each other, brace-expanded by zsh itself.
            std::string excl = o.names.size() > 1 ? ShQuoted("(" + Join(o.names) + ")") + "{" + Join(o.names, ",") + "}"
                                                   : ShQuoted(o.names[0]);
            // With the names before it, a spec reads '(-o
            // --output)'{-o,--output}'[help]:FILE:_files'. The braces stay outside the quotes so
            // that zsh expands them into one spec for each name.
            std::string rest = "[" + ZshText(o.help) + "]";
            if (o.takes != Takes::Nothing) rest += ":" + ZshText(o.value) + ":" + action(o.takes, o.choices);
            s += " \\\n";
            s += indent;
            s += excl;
            s += ShQuoted(rest);
        }
        return s;
    };
    std::string s =
        "#compdef daystats-data\n"
        "# zsh completion for daystats-data, written at build time from its own command line.\n"
        "_daystats-data() {\n"
        "    local curcontext=$curcontext state line\n"
        "    local -a subcommands\n"
        "    subcommands=(\n";
    // _describe takes the text up to the first colon as the word and the rest as its description.
    for (const Cmd& c : subs) s += "        " + ShQuoted(c.name + ":" + c.help) + "\n";
    // The first word sets the state to subcommand, later ones to argument. The two colons of
    // '*::argument' make zsh narrow $words to the remaining words, so $words[1] is the subcommand
    // and the inner _arguments counts positionals from 1.
    s += "    )\n    _arguments -C" + specs(top, "        ") +
         " \\\n        '1:subcommand:->subcommand' \\\n        '*::argument:->argument'\n"
         "    case $state in\n"
         "    subcommand) _describe -t subcommands subcommand subcommands ;;\n"
         "    argument)\n"
         "        case $words[1] in\n";
    for (const Cmd& c : subs) {
        s += "        " + c.name + ")\n            _arguments" + specs(c, "                ");
        for (size_t p = 0; p < c.positionals.size(); ++p)
            s += " \\\n                " + ShQuoted(std::to_string(p + 1) + ":" + c.name + " argument:" +
                                                   action(c.positionals[p], {}));
        s += "\n            ;;\n";
    }
    s += "        esac\n        ;;\n    esac\n}\n_daystats-data \"$@\"\n";
    return s;
}

// fish has no function here, just one complete line for each option, subcommand or kind of
// positional, with a condition that says when it applies. The -f on the first line turns file
// names off, so lines that want them ask with -F.
std::string Fish(const Cmd& top, const std::vector<Cmd>& subs) {
    const std::vector<std::string> names = Names(subs);
    std::string head = "complete -c daystats-data";
    std::string s = "# fish completion for daystats-data, written at build time from its own command line.\n" +
                    head + " -f\n";
    // `when` goes into the line as it stands, so a condition of more than one word must come
    // already quoted.
    auto options = [&](const Cmd& c, const std::string& when) {
        for (const Opt& o : c.options) {
            std::string line = head;
            line += " -n ";
            line += when;
            // fish wants names without dashes: --output becomes -l output, and -o becomes -s o.
            for (const std::string& n : o.names) line += n.rfind("--", 0) == 0 ? " -l " + n.substr(2) : " -s " + n.substr(1);
            // -r says that the option needs a value; -x says the same and also keeps file names
            // out.
            switch (o.takes) {
            case Takes::Nothing: break;
            case Takes::File: line += " -r -F"; break;
            case Takes::Directory: line += " -x -a '(__fish_complete_directories)'"; break;
            case Takes::Subcommand: line += " -x -a " + FishQuoted(Join(names)); break;
            case Takes::Word: line += o.choices.empty() ? " -x" : " -x -a " + FishQuoted(Join(o.choices)); break;
            }
            s += line + " -d " + FishQuoted(o.help) + "\n";
        }
    };
    options(top, "__fish_use_subcommand");
    for (const Cmd& c : subs) s += head + " -n __fish_use_subcommand -a " + c.name + " -d " + FishQuoted(c.help) + "\n";
    for (const Cmd& c : subs) {
        std::string when = FishQuoted("__fish_seen_subcommand_from " + c.name);
        options(c, when);
        // The condition does not tell which positional is due, so the kinds of all of them are
        // pooled. Files win over directories, since completing files offers directories too.
        bool files = false, dirs = false, words = false;
        for (Takes t : c.positionals) {
            files |= t == Takes::File;
            dirs |= t == Takes::Directory;
            words |= t == Takes::Subcommand;
        }
        std::string start = head;
        start += " -n ";
        start += when;
        if (files) s += start + " -F\n";
        else if (dirs) s += start + " -a '(__fish_complete_directories)'\n";
        if (words) s += start + " -a " + FishQuoted(Join(names)) + "\n";
    }
    return s;
}

}  // namespace

std::string CompletionScript(const CLI::App& app, Shell shell) {
    Cmd top = Read(app, "");
    std::vector<Cmd> subs;
    // The empty filter selects all subcommands; get_subcommands() without an argument would give
    // only those already parsed, and nothing has been parsed here.
    for (const CLI::App* sub : app.get_subcommands({})) subs.push_back(Read(*sub, sub->get_name()));
    switch (shell) {
    case Shell::Bash: return Bash(top, subs);
    case Shell::Zsh: return Zsh(top, subs);
    case Shell::Fish: return Fish(top, subs);
    }
    return "";
}

}  // namespace ds::datatool
