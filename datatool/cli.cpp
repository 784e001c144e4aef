/*
 * Adds the options that subcommands share to a CLI11 App and turns what was typed into values.
 * Each Add function binds an option to the caller's variable, which must outlive the parse, as
 * CLI11 writes to it only then. Dates stay text until DateArgs::Range() is called after parsing,
 * because their century depends on a pivot that may come later on the line. The two Open functions
 * begin a subcommand's run and return a status, which Finish() can turn into the exception that
 * ends the parse.
 */
#include "datatool/cli.h"

namespace ds::datatool {

namespace {
constexpr const char* kDateForms = "YYYY-MM-DD, MM/DD/YY, M/D/YY or MM/DD/YYYY";
}

DayRange DateArgs::Range() const {
    // An empty text leaves that end of the range open. The option's name goes into the error so
    // that the user sees which of the two dates was refused.
    auto one = [&](const std::string& text, const char* name) -> std::optional<int32_t> {
        if (text.empty()) return std::nullopt;
        auto day = ArgumentDay(text, pivot);
        if (!day) throw CLI::ValidationError(name, "'" + text + "' is not a date (" + kDateForms + ")");
        return day;
    };
    DayRange r;
    r.from = one(from, "--from");
    r.to = one(to, "--to");
    // An empty range is a slip of the typist, not a question.
    if (r.from && r.to && *r.from > *r.to)
        throw CLI::ValidationError("--from", IsoText(*r.from) + " is after --to " + IsoText(*r.to));
    return r;
}

void AddPivot(CLI::App* cmd, DateArgs& d) {
    cmd->add_option("--century-pivot", d.pivot,
                    "two-digit years from YY up are 19YY, below it 20YY (default 80)")
        ->option_text("YY")
        ->check(CLI::Range(0, 99));
}

void AddRange(CLI::App* cmd, DateArgs& d) {
    cmd->add_option("--from", d.from, std::string("the first day: ") + kDateForms)->type_name("DATE");
    cmd->add_option("--to", d.to, std::string("the last day: ") + kDateForms)->type_name("DATE");
    AddPivot(cmd, d);
}

void AddBoard(CLI::App* cmd, std::string& board) {
    cmd->add_option("BOARD", board, "the board's directory")->required();
}

void AddSoleBoard(CLI::App* cmd, std::string& board) {
    cmd->add_option("BOARD", board, "the board's directory")
        ->required()
        ->envname(kBoardVariable);
}

void AddOutput(CLI::App* cmd, std::string& output, const char* what) {
    cmd->add_option("-o,--output", output, what)->type_name("FILE");
}

void AddTextFormat(CLI::App* cmd, bool& json) {
    static const std::vector<std::pair<std::string, bool>> kNames{{"text", false}, {"json", true}};
    // Choice() rewrites the typed word to its value's number, so json becomes "1", which CLI11
    // then converts to the bool.
    auto* format = cmd->add_option("--format", json, "text (the default) or json")->transform(Choice(kNames));
    format->type_name("TEXT");
    cmd->add_flag("--json", json, "the same as --format json");
}

void AddFormat(CLI::App* cmd, Format& format) {
    static const std::vector<std::pair<std::string, Format>> kNames{
        {"csv", Format::Csv}, {"json", Format::Json}, {"sqlite", Format::Sqlite}};
    cmd->add_option("--format", format, "csv (the default), json, or sqlite: a database file")
        ->transform(Choice(kNames))
        ->type_name("TEXT");
}

void Finish(int status) {
    if (status != 0) throw CLI::RuntimeError(status);
}

CLI::Option* AddLogTime(CLI::App* cmd, const char* name, std::string& time, const char* what) {
    // As a transform this may rewrite the typed text in place, so `time` ends up in the log's
    // form. An empty string returned means accepted; any other is the error message.
    CLI::Validator logTime(
        [](std::string& typed) {
            auto t = LogTime(typed);
            if (!t) return "'" + typed + "' is not a time (YYYY-MM-DD[THH:MM[:SS]])";
            typed = *t;
            return std::string();
        },
        "TIME");
    return cmd->add_option(name, time, what)->type_name("TIME")->transform(logTime);
}

int OpenBoardToChange(const std::string& boardDir, bool dryRun, BoardConfig* board, HistoryCommit* history) {
    std::string error;
    if (!ReadBoardConfig(boardDir, board, &error)) {
        Complain(error);
        return kStatusIo;
    }
    return history->Open(*board, dryRun);
}

int OpenBoardAndOutput(const std::string& boardDir, const std::string& output, BoardConfig* board, Output* out) {
    std::string error;
    if (!ReadBoardConfig(boardDir, board, &error)) {
        Complain(error);
        return kStatusIo;
    }
    // The config has to be read first, because BoardFilePaths() takes the paths from it.
    if (int status = out->Open(output, BoardFilePaths(*board), &error)) {
        Complain(error);
        return status;
    }
    return 0;
}

}  // namespace ds::datatool
