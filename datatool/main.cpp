// daystats-data: a board's HISTORY.DAT exported, imported, checked, summed
// up and charted, found through CONFIG.MV as the editor finds it.
#include <CLI/CLI.hpp>
#include <csignal>
#include <string>

#include "datatool/commands.h"
#include "datatool/dates.h"
#include "datatool/sqlite_days.h"

#ifndef DAYSTATS_VERSION
#error "the build names the version"
#endif

namespace {

using namespace ds::datatool;

const std::map<std::string, Format> kFormats{{"csv", Format::Csv}, {"json", Format::Json}, {"sqlite", Format::Sqlite}};
const std::map<std::string, Period> kPeriods{{"month", Period::Month}, {"year", Period::Year},
                                             {"weekday", Period::Weekday}};

struct DateArgs {
    std::string from, to;
    int pivot = kDefaultPivot;
};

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

DayRange Range(const DateArgs& d) {
    DayRange r;
    auto one = [&](const std::string& text, const char* name) -> std::optional<int32_t> {
        if (text.empty()) return std::nullopt;
        auto day = ArgumentDay(text, d.pivot);
        if (!day) throw CLI::ValidationError(name, "'" + text + "' is not a date (MM/DD/YY or YYYY-MM-DD)");
        return day;
    };
    r.from = one(d.from, "--from");
    r.to = one(d.to, "--to");
    return r;
}

}  // namespace

// What may escape is std::bad_alloc or a bug; std::terminate's abort, with
// its core dump, is the right end for either.
int main(int argc, char** argv) {  // NOLINT(bugprone-exception-escape)
#ifdef SIGXFSZ
    // Past a file-size limit a write fails with an error that is reported, instead of a kill.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    CLI::App app{"Exports, imports, checks, sums up and charts a board's HISTORY.DAT.\n"
                 "BOARD is the directory of CONFIG.MV, as for daystats.",
                 "daystats-data"};
    app.set_version_flag("--version", std::string("daystats-data ") + DAYSTATS_VERSION);
    app.require_subcommand(1);

    ExportOptions ex;
    DateArgs exDates;
    std::string exFormat = "csv";
    auto* exportCmd = app.add_subcommand("export", "write every day, in file order, as CSV or JSON");
    exportCmd->add_option("BOARD", ex.board, "the board's directory")->required();
    exportCmd->add_option("--format", exFormat, "csv (the default), json or sqlite (a database, with -o)")
        ->check(CLI::IsMember({"csv", "json", "sqlite"}));
    exportCmd->add_option("-o,--output", ex.output, "write to FILE instead of standard output")->option_text("FILE");
    AddRange(exportCmd, exDates);

    ImportOptions im;
    std::string imFormat = "csv";
    auto* importCmd = app.add_subcommand("import", "make HISTORY.DAT hold exactly the days of FILE, in its order");
    importCmd->add_option("BOARD", im.board, "the board's directory")->required();
    importCmd->add_option("FILE", im.input, "an export, maybe edited")->required();
    importCmd->add_option("--format", imFormat, "csv (the default), json or sqlite")
        ->check(CLI::IsMember({"csv", "json", "sqlite"}));
    importCmd->add_flag("--dry-run", im.dryRun, "check FILE and say what would change, change nothing");

    CheckOptions ck;
    DateArgs ckDates;
    auto* checkCmd = app.add_subcommand("check", "report what is wrong or odd in HISTORY.DAT; status 1 if anything");
    checkCmd->add_option("BOARD", ck.board, "the board's directory")->required();
    checkCmd->add_flag("--json", ck.json, "the findings as JSON objects");
    AddPivot(checkCmd, ckDates);

    SummaryOptions sm;
    DateArgs smDates;
    std::string smBy = "month";
    auto* summaryCmd = app.add_subcommand("summary", "totals of every counter per period, and overall");
    summaryCmd->add_option("BOARD", sm.board, "the board's directory")->required();
    summaryCmd->add_option("--by", smBy, "month (the default), year or weekday")
        ->check(CLI::IsMember({"month", "year", "weekday"}));
    summaryCmd->add_flag("--json", sm.json, "the same numbers as JSON");
    AddRange(summaryCmd, smDates);

    ReportOptions rp;
    DateArgs rpDates;
    auto* reportCmd = app.add_subcommand("report", "one self-contained HTML page of tables and charts");
    reportCmd->add_option("BOARD", rp.board, "the board's directory")->required();
    reportCmd->add_option("-o,--output", rp.output, "the HTML file to write")->option_text("FILE")->required();
    AddRange(reportCmd, rpDates);

    DiffOptions df;
    std::string dfFormat = "text";
    auto* diffCmd = app.add_subcommand("diff", "what changed from OLD to NEW, day by day; status 1 if anything");
    diffCmd->add_option("OLD", df.oldPath, "a board's directory or a history file")->required();
    diffCmd->add_option("NEW", df.newPath, "a board's directory or a history file")->required();
    diffCmd->add_flag("--by-date", df.byDate, "match days by their dates, not their numbers");
    diffCmd->add_option("--format", dfFormat, "text (the default) or json")->check(CLI::IsMember({"text", "json"}));
    diffCmd->add_flag("-q,--quiet", df.quiet, "print nothing; only the status says");
    diffCmd->add_option("-o,--output", df.output, "write to FILE instead of standard output")->option_text("FILE");

    try {
        // CLI11 would only say that a subcommand is needed.
        if (argc > 1 && argv[1][0] != '-') {
            bool known = false;
            for (const CLI::App* s : app.get_subcommands({})) known |= s->check_name(argv[1]);
            if (!known) throw CLI::ExtrasError({std::string(argv[1])});
        }
        app.parse(argc, argv);
        if (*exportCmd) {
            ex.format = kFormats.at(exFormat);
            ex.range = Range(exDates);
            ex.pivot = exDates.pivot;
            if (ex.format == Format::Sqlite && (ex.output.empty() || ex.output == "-"))
                throw CLI::ValidationError("--output", "a database is written to a file: give -o FILE");
        } else if (*importCmd) {
            im.format = kFormats.at(imFormat);
            if (im.format == Format::Sqlite && im.input == "-")
                throw CLI::ValidationError("FILE", "a database is read from a file, not from standard input");
        } else if (*checkCmd) {
            ck.pivot = ckDates.pivot;
        } else if (*summaryCmd) {
            sm.by = kPeriods.at(smBy);
            sm.range = Range(smDates);
            sm.pivot = smDates.pivot;
        } else if (*diffCmd) {
            df.json = dfFormat == "json";
            if (df.output == "-") df.output.clear();
        } else if (*reportCmd) {
            rp.range = Range(rpDates);
            rp.pivot = rpDates.pivot;
        }
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return kStatusUsage;
    }
    if (((*exportCmd && ex.format == Format::Sqlite) || (*importCmd && im.format == Format::Sqlite)) && !HaveSqlite()) {
        Complain(kNoSqlite);
        return kStatusUsage;
    }
    if (*exportCmd) return RunExport(ex);
    if (*importCmd) return RunImport(im);
    if (*checkCmd) return RunCheck(ck);
    if (*summaryCmd) return RunSummary(sm);
    if (*diffCmd) return RunDiff(df);
    return RunReport(rp);
}
