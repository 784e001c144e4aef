#include "datatool/cli.h"

namespace ds::datatool {

DayRange DateArgs::Range() const {
    auto one = [&](const std::string& text, const char* name) -> std::optional<int32_t> {
        if (text.empty()) return std::nullopt;
        auto day = ArgumentDay(text, pivot);
        if (!day) throw CLI::ValidationError(name, "'" + text + "' is not a date (MM/DD/YY or YYYY-MM-DD)");
        return day;
    };
    DayRange r;
    r.from = one(from, "--from");
    r.to = one(to, "--to");
    return r;
}

void AddPivot(CLI::App* cmd, DateArgs& d) {
    cmd->add_option("--century-pivot", d.pivot,
                    "two-digit years from YY up are 19YY, below it 20YY (default 80)")
        ->option_text("YY")
        ->check(CLI::Range(0, 99));
}

void AddRange(CLI::App* cmd, DateArgs& d) {
    cmd->add_option("--from", d.from, "the first day, MM/DD/YY or YYYY-MM-DD")->option_text("DATE");
    cmd->add_option("--to", d.to, "the last day, MM/DD/YY or YYYY-MM-DD")->option_text("DATE");
    AddPivot(cmd, d);
}

void AddBoard(CLI::App* cmd, std::string& board) {
    cmd->add_option("BOARD", board, "the board's directory")->required();
}

void AddFormat(CLI::App* cmd, Format& format) {
    static const std::vector<std::pair<std::string, Format>> kNames{{"csv", Format::Csv}, {"json", Format::Json}};
    cmd->add_option("--format", format, "csv (the default) or json")->transform(Choice(kNames))->type_name("TEXT");
}

void Finish(int status) {
    if (status != 0) throw CLI::RuntimeError(status);
}

}  // namespace ds::datatool
