/*
 * Turns a failed command-line parse into one message, with a suggestion where a typed word is
 * close to a known name. Both message builders collect candidate names from the CLI11 app, pass
 * them to Nearest, which ranks them by EditDistance, and wrap the result with DidYouMean. An empty
 * string means "no suggestion" all along that path, so the hint then simply vanishes.
 */
#include "datatool/usage.h"

#include <CLI/CLI.hpp>
#include <algorithm>

#include "datatool/commands.h"

namespace ds::datatool {

size_t EditDistance(std::string_view a, std::string_view b) {
    // d[i][j] is the distance between the first i characters of a and the first j of b; row and
    // column 0 stand for an empty prefix.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            // For "hlep" against "help", i = j = 3 finds the swapped pair and takes d[1][1] + 1 =
            // 1 instead of 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

std::string Nearest(std::string_view typed, const std::vector<std::string>& names) {
    std::string best;
    size_t bestDistance = 0;
    for (const std::string& n : names) {
        // A six-letter name allows two edits, a name under six letters one, and a one-letter name
        // is never suggested.
        size_t d = EditDistance(typed, n);
        // A slip: a third of the name at most, and never the whole of it.
        if (d == 0 || d > std::max<size_t>(1, n.size() / 3) || d >= n.size()) continue;
        // The strict comparison keeps the earlier name on a tie.
        if (best.empty() || d < bestDistance) {
            best = n;
            bestDistance = d;
        }
    }
    return best;
}

std::vector<std::string> SubcommandNames(const CLI::App& app) {
    std::vector<std::string> names;
    // The empty filter asks CLI11 for every defined subcommand; without an argument it returns
    // those parsed, as UsageMessage needs.
    for (const CLI::App* s : app.get_subcommands({})) names.push_back(s->get_name());
    return names;
}

std::vector<std::string> OptionNames(const CLI::App& cmd) {
    std::vector<std::string> names;
    for (const CLI::Option* o : cmd.get_options()) {
        // An empty group hides an option from CLI11's help, so it is not suggested either.
        if (o->get_positional() || o->get_group().empty()) continue;
        for (const std::string& s : o->get_snames()) names.push_back("-" + s);
        for (const std::string& l : o->get_lnames()) names.push_back("--" + l);
    }
    return names;
}

namespace {

std::string DidYouMean(const std::string& name) { return name.empty() ? "" : " (did you mean " + name + "?)"; }

}  // namespace

std::string UnknownSubcommand(const CLI::App& app, const std::string& typed) {
    if (typed.size() > 1 && typed[0] == '-')
        return Complaint("not expected: " + typed + DidYouMean(Nearest(typed, OptionNames(app))) +
                         "; see daystats-data help");
    return Complaint(typed + " is not a subcommand" + DidYouMean(Nearest(typed, SubcommandNames(app))) +
                     "; see daystats-data help");
}

std::string UsageMessage(const CLI::App& app, const CLI::ParseError& e) {
    std::vector<const CLI::App*> chosen;
    for (const CLI::App* s : app.get_subcommands()) chosen.push_back(s);
    const CLI::App& cmd = chosen.empty() ? app : *chosen.front();
    std::string where = chosen.empty() ? "" : cmd.get_name() + ": ";
    std::string more = "; see daystats-data help" + (chosen.empty() ? "" : " " + cmd.get_name());
    if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr) {
        std::vector<std::string> extras = app.remaining(true);
        std::string listed, hint;
        for (const std::string& x : extras) {
            listed += (listed.empty() ? "" : " ") + x;
            // Later arguments are still listed, but the first suggestion found stands.
            if (!hint.empty()) continue;
            // Only the part before '=' is compared: "--outptu=x" is looked up as "--outptu".
            if (x.size() > 1 && x[0] == '-')
                hint = Nearest(x.substr(0, x.find('=')), OptionNames(cmd));
            else if (chosen.empty())
                hint = Nearest(x, SubcommandNames(app));
        }
        return Complaint(where + "not expected: " + listed + DidYouMean(hint) + more);
    }
    return Complaint(where + e.what() + more);
}

}  // namespace ds::datatool
