// A whole session on arbitrary key bytes against a small board in the
// scratch directory (files in memory, as written before every run, or
// checked after it to be so), ended by "q".
//
// Input: a flags byte (bits 0-2 the number of days, bit 3 a part-record at
// the end of HISTORY.DAT, bit 4 no HELP.DAT, bit 7 the OS/2 profile), then
// the keys. COMSPEC names a program that does not exist, so Z takes the
// failed-start path and no child process is ever started.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <string>
#include <string_view>

#include "data/move_record.h"
#include "data/records.h"
#include "data/state.h"
#include "fuzz_support.h"
#include "hosts/script/script_host.h"
#include "runtime/console.h"
#include "runtime/profile.h"

namespace {

using namespace ds;

const char kHelp[] =
    "Keys\r\n"
    "`1EHelp |14for |20DAYSTATS\r\n"
    "~SP after the pause\r\n"
    "@\r\n"
    "Second page\r\n"
    "~sc cleared |07~Sp\r\n"
    "@ end\r\n";

std::string Text(const std::string& s, size_t field) {
    std::string out(field, '\0');
    out[0] = static_cast<char>(s.size());
    out.replace(1, s.size(), s);
    return out;
}

std::string Config(const std::string& dir) {
    std::string c(kConfigRecordSize, '\x5A');
    c.replace(kHistoryDirOffset, 80, Text(dir, 80));
    c.replace(kFooterText1Offset, 81, Text("Merovale BBS", 81));
    c.replace(kFooterText2Offset, 81, Text("Fuzz Sysop", 81));
    return c;
}

std::string MakeDays(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        HistoryRecord r;
        std::memset(&r, 0, sizeof r);
        const char date[] = {'0', '1', '/', '0', static_cast<char>('1' + i), '/', '9', '7'};
        r.DateLen = 8;
        std::memcpy(r.DateChars, date, 8);
        auto* b = reinterpret_cast<uint8_t*>(&r);
        for (size_t k = 9; k < sizeof r; ++k) b[k] = static_cast<uint8_t>(i * 31 + k);
        out.append(reinterpret_cast<const char*>(&r), sizeof r);
    }
    return out;
}

// The board of the flags' number of days, with the part-record they ask
// for: each of the sixteen made once.
const std::string& Board(uint8_t flags) {
    static const auto boards = [] {
        std::array<std::string, 16> b;
        for (int i = 0; i < 8; ++i) {
            b[static_cast<size_t>(i)] = MakeDays(i);
            b[static_cast<size_t>(i) + 8] = MakeDays(i) + std::string(50, '\x33');
        }
        return b;
    }();
    return boards[flags & 0x0F];
}

// Each record's date and tail bytes, which no key but D takes out of the file:
// edits change only counters, an insertion moves records up whole. In order,
// into `ids`, whose buffer is kept; views of `history`.
using Identity = std::pair<std::string_view, std::string_view>;
void Identities(std::string_view history, std::vector<Identity>* ids) {
    ids->clear();
    for (size_t at = 0; at + kHistoryRecordSize <= history.size(); at += kHistoryRecordSize)
        ids->emplace_back(history.substr(at, 9), history.substr(at + 87, 16));
    std::sort(ids->begin(), ids->end());
}

// Every record of `before` is in `after`, as often at least.
bool KeepsEveryDay(std::string_view after, std::string_view before) {
    static std::vector<Identity> all, part;
    Identities(after, &all);
    Identities(before, &part);
    return std::includes(all.begin(), all.end(), part.begin(), part.end());
}

struct Outcome {
    SessionResult r;
    std::string history;
    int entries;
};

// Into `o`, whose buffers are kept from one input to the next.
void RunOnce(const Profile& p, std::string_view keys, const std::string& history, bool help, Outcome& o) {
    const std::string& dir = fuzz::ScratchDir();
    static const std::string config = Config(dir), configPath = fuzz::ScratchFile("CONFIG.MV"),
                             historyPath = fuzz::ScratchFile("HISTORY.DAT"), helpPath = fuzz::ScratchFile("HELP.DAT"),
                             logPath = fuzz::ScratchFile("HISTORY.LOG");
    // The configuration, and the help file when there is one, are checked
    // after every run to be as written: only a change of which it is
    // rewrites them.
    static bool configIn = false;
    static int helpIn = -1;  // not yet written or removed
    if (!configIn) fuzz::WriteFile(configPath, config);
    configIn = true;
    if (helpIn != help) {
        if (help)
            fuzz::WriteFile(helpPath, kHelp);
        else
            fuzz::RemovePath(helpPath);
        helpIn = help;
    }
    fuzz::WriteFile(historyPath, history);
    // The record of a move stays beside HISTORY.DAT once made: made here at
    // the start, as empty as one no move has used yet.
    static const std::string recordPath = fuzz::ScratchFile(kMoveRecordName);
    static bool recordIn = false;
    if (!recordIn) fuzz::WriteFile(recordPath, "");
    recordIn = true;
    // Views of the names: nothing is made or removed but by the lines above.
    static std::vector<std::string_view> before, after;  // their buffers kept from one run to the next
    fuzz::Listing(dir, &before);
    const int fds = fuzz::OpenDescriptors();

    static ScriptHost host;  // its key buffer kept too
    host.SetKeys(keys);
    host.Push('q');  // the session ends
    {
        fuzz::InDirectory here(dir);
        o.r = RunSession(p, dir, host);
    }
    o.entries = g.EntryCount;
    FUZZ_CHECK(fuzz::ReadFile(historyPath, &o.history));

    FUZZ_CHECK(fuzz::OpenDescriptors() == fds);
    // The change log is the one file a run may add: each run begins without.
    fuzz::RemovePath(logPath);
    fuzz::Listing(dir, &after);
    FUZZ_CHECK(after == before);
    FUZZ_CHECK(fuzz::FileHolds(configPath, config));
    FUZZ_CHECK(!MoveLeftBehind(historyPath.c_str()));
    if (help) FUZZ_CHECK(fuzz::FileHolds(helpPath, kHelp));
    fuzz::CheckScreenSane(o.r.screen);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    setenv("COMSPEC", "/daystats-fuzz-no-such-dir/COMMAND.COM", 1);
    const uint8_t flags = data[0];
    const Profile& p = flags & 0x80 ? kOs2Profile : kDosProfile;
    const bool fragment = flags & 0x08;
    const std::string& history = Board(flags);
    const std::string_view keys(reinterpret_cast<const char*>(data) + 1, size - 1);

    static Outcome first, second;
    RunOnce(p, keys, history, !(flags & 0x10), first);
    const int status = first.r.status;
    // Q, keys that ran out inside an operation, or an OS/2 Ctrl-C.
    FUZZ_CHECK(status == 0 || status == -1 || (status == kErrCtrlC && &p == &kOs2Profile));
    if (!fragment) FUZZ_CHECK(first.history.size() % kHistoryRecordSize == 0);
    FUZZ_CHECK(first.entries == static_cast<int>(first.history.size() / kHistoryRecordSize));
    if (std::memchr(keys.data(), 'd', keys.size()) == nullptr && std::memchr(keys.data(), 'D', keys.size()) == nullptr)
        FUZZ_CHECK(KeepsEveryDay(first.history, history));
    if (status == 0) FUZZ_CHECK(fuzz::EveryCellIs(first.r.screen, Cell{' ', 0x07}));

    // The same keys on the same files again: nothing of the first run carries over.
    RunOnce(p, keys, history, !(flags & 0x10), second);
    FUZZ_CHECK(second.r.status == status && second.r.message == first.r.message);
    FUZZ_CHECK(second.history == first.history && second.entries == first.entries);
    FUZZ_CHECK(second.r.screen == first.r.screen);
    return 0;
}
