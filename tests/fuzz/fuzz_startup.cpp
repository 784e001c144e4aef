// Start-up on arbitrary CONFIG.MV and HISTORY.DAT bytes, then Q.
//
// Input: a flags byte, two bytes that choose the length of CONFIG.MV, two
// bytes that choose how many of the following bytes are CONFIG.MV's footer
// area (from byte 1004 on), then those bytes; the rest is HISTORY.DAT.
// HistoryDir is always written by the fuzzer so that it names the scratch
// directory (in one of several spellings): the program only ever opens files
// there. Flags: bit 0 the profile, bits 1-3 how HISTORY.DAT is found, bit 4 a
// CONFIG.MV of any length below a whole record.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "data/records.h"
#include "data/state.h"
#include "fuzz_support.h"
#include "platform/hosts/script/script_host.h"
#include "platform/runtime/console.h"
#include "platform/runtime/dos.h"
#include "platform/runtime/profile.h"

namespace {

using namespace ds;

struct Run {
    SessionResult r;
    int entries;
    Cell firstScreenRow4[kCols]{}, firstScreenRow25[kCols]{};
    size_t keysLeft;
};

std::string Text(const Cell (&row)[kCols]) {
    std::string text(kCols, ' ');
    for (size_t i = 0; i < kCols; ++i) text[i] = static_cast<char>(row[i].ch);
    return text;
}

// At the first key read, rows 4 and 25 into the run.
class FirstScreenHost : public ScriptHost {
  public:
    explicit FirstScreenHost(Run* run) : run_(run) {}
    int ReadKeyByte() override {
        if (!seen_) {
            seen_ = true;
            std::memcpy(run_->firstScreenRow4, Screen().cells[3], sizeof run_->firstScreenRow4);
            std::memcpy(run_->firstScreenRow25, Screen().cells[24], sizeof run_->firstScreenRow25);
        }
        return ScriptHost::ReadKeyByte();
    }

  private:
    Run* run_;
    bool seen_ = false;
};

Run RunOnce(const Profile& p, const std::string& dir) {
    Run run;
    FirstScreenHost host(&run);
    host.SetKeys("q");
    run.r = RunSession(p, dir, host);
    run.entries = g.EntryCount;
    run.keysLeft = host.keysLeft();
    return run;
}

// The footer row as the frame lays it out: centred in 78 columns (the odd
// blank behind), cut to 79.
std::string FooterRow(const std::string& f1, const std::string& f2) {
    std::string join = (f1 + ", " + f2).substr(0, 255);
    std::string row;
    if (join.size() < 78) {
        size_t n = 78 - join.size();
        row = std::string(n / 2, ' ') + join + std::string(n - n / 2, ' ');
    } else {
        row = join.substr(0, 79);
    }
    row.resize(kCols, ' ');
    return row;
}

bool MovesCursor(const std::string& s) {
    for (char c : {'\x07', '\x08', '\x0A', '\x0D'})
        if (s.find(c) != std::string::npos) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    const uint8_t flags = data[0];
    const unsigned lengthPick = data[1] | data[2] << 8;
    const size_t footerBytes = (data[3] | data[4] << 8) % 338;
    data += 5;
    size -= 5;
    const size_t take = footerBytes < size ? footerBytes : size;
    std::string_view footerArea(reinterpret_cast<const char*>(data), take);
    std::string_view history(reinterpret_cast<const char*>(data) + take, size - take);

    const Profile& p = flags & 1 ? kOs2Profile : kDosProfile;
    const std::string& dir = fuzz::ScratchDir();
    // A directory where HISTORY.DAT should be a file.
    static const bool made = [&] {
        fuzz::MakeDirs(dir + "/DIR/HISTORY.DAT");
        return true;
    }();
    (void)made;

    std::string historyDir;
    bool lower = false;  // the file's name in small letters
    bool historyThere = true;
    unsetenv("DAYSTATS_DRIVE_X");
    switch ((flags >> 1) & 7) {
    case 0: historyDir = dir; break;
    case 1: historyDir = dir, lower = true; break;
    case 2: historyDir = dir, historyThere = false; break;
    case 3: historyDir = dir + "\\"; break;
    case 4: historyDir = "X:", setenv("DAYSTATS_DRIVE_X", dir.c_str(), 1); break;
    case 5: historyDir = "x:\\", setenv("DAYSTATS_DRIVE_X", (dir + "/").c_str(), 1); break;
    case 6: historyDir = "X:", historyThere = false; break;  // drive not mapped
    default: historyDir = dir + "\\DIR", historyThere = false; break;
    }
    size_t configLength = flags & 0x10 ? lengthPick % kConfigRecordSize : 8580 + lengthPick % 64;
    static std::string config;  // its buffer kept from one input to the next
    config.assign(configLength, '\0');
    if (config.size() > kHistoryDirOffset + 1 + historyDir.size()) {
        config[kHistoryDirOffset] = static_cast<char>(historyDir.size());
        config.replace(kHistoryDirOffset + 1, historyDir.size(), historyDir);
    }
    if (kFooterText1Offset < config.size())
        std::memcpy(config.data() + kFooterText1Offset, footerArea.data(),
                    std::min(footerArea.size(), config.size() - kFooterText1Offset));

    static const std::string upperPath = fuzz::ScratchFile("HISTORY.DAT"), lowerPath = fuzz::ScratchFile("history.dat"),
                             configPath = fuzz::ScratchFile("CONFIG.MV");
    fuzz::RemovePath(upperPath);
    fuzz::RemovePath(lowerPath);
    fuzz::WriteFile(configPath, config);
    const std::string& historyPath = lower ? lowerPath : upperPath;
    if (historyThere) fuzz::WriteFile(historyPath, history);

    const int fds = fuzz::OpenDescriptors();
    Run first = RunOnce(p, dir);
    FUZZ_CHECK(fuzz::OpenDescriptors() == fds);
    fuzz::CheckScreenSane(first.r.screen);
    // The program changes neither file.
    FUZZ_CHECK(fuzz::FileHolds(configPath, config));
    if (historyThere) FUZZ_CHECK(fuzz::FileHolds(historyPath, history));

    if (config.size() < kConfigRecordSize) {
        FUZZ_CHECK(first.r.status == 1);
        FUZZ_CHECK(first.r.message == "Erreur lors de la lecture du fichier CONFIG.MV\n");
    } else if (!historyThere) {
        FUZZ_CHECK(first.r.status == kErrFileNotOpen);
    } else {
        FUZZ_CHECK(first.r.status == 0 && first.keysLeft == 0);
        const int records = static_cast<int>(history.size() / kHistoryRecordSize);
        FUZZ_CHECK(first.entries == records);
        FUZZ_CHECK(Text(first.firstScreenRow4).find("[1/" + std::to_string(records) + "]") != std::string::npos);
        ConfigRecord rec;
        std::memcpy(rec.bytes, config.data(), kConfigRecordSize);
        std::string f1(ConfigText(rec, kFooterText1Offset).View());
        std::string f2(ConfigText(rec, kFooterText2Offset).View());
        if (!MovesCursor(f1) && !MovesCursor(f2)) FUZZ_CHECK(Text(first.firstScreenRow25) == FooterRow(f1, f2));
        // Q leaves an empty light-grey-on-black screen.
        FUZZ_CHECK(fuzz::EveryCellIs(first.r.screen, Cell{' ', 0x07}));
    }

    // A second run on the same files sees nothing of the first.
    Run second = RunOnce(p, dir);
    FUZZ_CHECK(second.r.status == first.r.status && second.r.message == first.r.message);
    FUZZ_CHECK(second.entries == first.entries &&
               std::memcmp(second.firstScreenRow25, first.firstScreenRow25, sizeof first.firstScreenRow25) == 0);
    FUZZ_CHECK(second.r.screen == first.r.screen);
    return 0;
}
