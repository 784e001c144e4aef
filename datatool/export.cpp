#include <cstdio>

#include <memory>

#include "datatool/board_files.h"
#include "datatool/cli.h"
#include "datatool/commands.h"
#include "datatool/dates.h"
#include "datatool/output.h"

namespace ds::datatool {

std::string Complaint(const std::string& message) { return "daystats-data: " + message + "\n"; }
void Complain(const std::string& message) { std::fputs(Complaint(message).c_str(), stderr); }

void SetUpExport(CLI::App& app) {
    auto o = std::make_shared<ExportOptions>();
    auto dates = std::make_shared<DateArgs>();
    CLI::App* cmd = app.add_subcommand("export", "write every day, in file order, as CSV or JSON");
    AddSoleBoard(cmd, o->board);
    AddFormat(cmd, o->format);
    AddOutput(cmd, o->output, "write to FILE instead of standard output (-, the default)");
    AddRange(cmd, *dates);
    cmd->callback([o, dates] {
        o->range = dates->Range();
        o->pivot = dates->pivot;
        Finish(RunExport(*o));
    });
}

int RunExport(const ExportOptions& o) {
    BoardConfig board;
    std::string error;
    HistoryReader history;
    if (!OpenBoardHistory(o.board, &board, &history, &error)) {
        Complain(error);
        return kStatusIo;
    }
    Output out;
    if (int status = out.Open(o.output, BoardFilePaths(board), &error)) {
        Complain(error);
        return status;
    }
    std::string buf;
    buf.reserve(1u << 17);
    AppendStart(buf, o.format);
    uint64_t index = 0;
    bool first = true;
    const HistoryRecord* block = nullptr;
    while (uint32_t n = history.Next(&block, &error)) {
        for (uint32_t k = 0; k < n; ++k) {
            ++index;
            if (o.range.any()) {
                auto day = BoardDay(block[k], o.pivot);
                if (!day || !o.range.Holds(*day)) continue;
            }
            AppendRow(buf, o.format, block[k], index, first, o.pivot);
            first = false;
        }
        if (!out.Flush(buf)) break;
    }
    AppendEnd(buf, o.format, !first);
    out.Flush(buf, true);
    if (!error.empty()) {
        Complain(error);
        out.Close(&error);
        return kStatusIo;
    }
    if (!out.Close(&error)) {
        Complain(error);
        return kStatusIo;
    }
    if (history.fragmentBytes() != 0)
        Complain(board.historyPath + " ends in " + std::to_string(history.fragmentBytes()) +
                 " bytes after record " + std::to_string(index) + ", less than a record: left out");
    return 0;
}

}  // namespace ds::datatool
