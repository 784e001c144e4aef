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
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "data/records.h"
#include "data/state.h"
#include "fuzz_support.h"
#include "hosts/script/script_host.h"
#include "runtime/console.h"
#include "os/dos.h"
#include "runtime/profile.h"

namespace {

using namespace ds;

struct Run {
    SessionResult r;
    int entries;
    Cell firstScreenRow4[kCols]{}, firstScreenRow25[kCols]{};
    size_t keysLeft;
};

// At the first key read, rows 4 and 25 into the run. One for the process:
// its buffers are kept from one run to the next.
class FirstScreenHost : public ScriptHost {
  public:
    void Begin(Run* run) {
        run_ = run;
        seen_ = false;
        SetKeys("q");
    }
    int ReadKeyByte() override {
        if (!seen_) {
            seen_ = true;
            std::memcpy(run_->firstScreenRow4, Screen().cells[3], sizeof run_->firstScreenRow4);
            std::memcpy(run_->firstScreenRow25, Screen().cells[24], sizeof run_->firstScreenRow25);
        }
        return ScriptHost::ReadKeyByte();
    }

  private:
    Run* run_ = nullptr;
    bool seen_ = false;
};

void RunOnce(const Profile& p, const std::string& dir, Run* run) {
    static FirstScreenHost host;
    host.Begin(run);
    RunSession(p, dir, host, &run->r);
    run->entries = g.EntryCount;
    run->keysLeft = host.keysLeft();
}

// The row's characters hold `text` somewhere.
bool RowHolds(const Cell (&row)[kCols], std::string_view text) {
    char chars[kCols];
    for (size_t i = 0; i < kCols; ++i) chars[i] = static_cast<char>(row[i].ch);
    return std::string_view(chars, kCols).find(text) != std::string_view::npos;
}

// The row's characters are the footer as the frame lays it out: f1, a
// comma and f2, cut to 255, centred in 78 columns (the odd blank behind) or
// cut to 79, blanks to the end.
bool RowIsFooter(const Cell (&row)[kCols], std::string_view f1, std::string_view f2) {
    char join[255 + 2 + 255];
    size_t n = 0;
    for (std::string_view part : {f1, std::string_view(", "), f2}) {
        std::memcpy(join + n, part.data(), part.size());
        n += part.size();
    }
    n = std::min<size_t>(n, 255);
    char want[kCols];
    std::memset(want, ' ', sizeof want);
    if (n < 78)
        std::memcpy(want + (78 - n) / 2, join, n);
    else
        std::memcpy(want, join, std::min<size_t>(n, 79));
    for (size_t i = 0; i < kCols; ++i)
        if (row[i].ch != static_cast<uint8_t>(want[i])) return false;
    return true;
}

bool MovesCursor(std::string_view s) { return s.find_first_of("\x07\x08\x0A\x0D") != std::string_view::npos; }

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

    static std::string historyDir;  // its buffer kept from one input to the next
    bool lower = false;  // the file's name in small letters
    bool historyThere = true;
    unsetenv("DAYSTATS_DRIVE_X");
    static const std::string dirSlash = dir + "/";
    switch ((flags >> 1) & 7) {
    case 0: historyDir = dir; break;
    case 1: historyDir = dir, lower = true; break;
    case 2: historyDir = dir, historyThere = false; break;
    case 3: historyDir = dir, historyDir += "\\"; break;
    case 4: historyDir = "X:", setenv("DAYSTATS_DRIVE_X", dir.c_str(), 1); break;
    case 5: historyDir = "x:\\", setenv("DAYSTATS_DRIVE_X", dirSlash.c_str(), 1); break;
    case 6: historyDir = "X:", historyThere = false; break;  // drive not mapped
    default: historyDir = dir, historyDir += "\\DIR", historyThere = false; break;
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
    fuzz::WriteFile(configPath, config);
    // HISTORY.DAT in the spelling this input asks for, or none; the other
    // spelling gone. Start-up writes no file, so what the last input left
    // is known without a look.
    static bool upperThere = false, lowerThere = false;
    auto place = [&](const std::string& path, bool* there, bool wanted) {
        if (wanted)
            fuzz::WriteFile(path, history);
        else if (*there)
            fuzz::RemovePath(path);
        *there = wanted;
    };
    place(upperPath, &upperThere, historyThere && !lower);
    place(lowerPath, &lowerThere, historyThere && lower);
    const std::string& historyPath = lower ? lowerPath : upperPath;

    const int fds = fuzz::OpenDescriptors();
    static Run first, second;  // their buffers kept from one input to the next
    RunOnce(p, dir, &first);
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
        char position[24];
        const int n = std::snprintf(position, sizeof position, "[1/%d]", records);
        FUZZ_CHECK(RowHolds(first.firstScreenRow4, std::string_view(position, static_cast<size_t>(n))));
        ConfigRecord rec;
        std::memcpy(rec.bytes, config.data(), kConfigRecordSize);
        const ShortString f1 = ConfigText(rec, kFooterText1Offset), f2 = ConfigText(rec, kFooterText2Offset);
        if (!MovesCursor(f1.View()) && !MovesCursor(f2.View()))
            FUZZ_CHECK(RowIsFooter(first.firstScreenRow25, f1.View(), f2.View()));
        // Q leaves an empty light-grey-on-black screen.
        FUZZ_CHECK(fuzz::EveryCellIs(first.r.screen, Cell{' ', 0x07}));
    }

    // A second run on the same files sees nothing of the first.
    RunOnce(p, dir, &second);
    FUZZ_CHECK(second.r.status == first.r.status && second.r.message == first.r.message);
    FUZZ_CHECK(second.entries == first.entries &&
               std::memcmp(second.firstScreenRow25, first.firstScreenRow25, sizeof first.firstScreenRow25) == 0);
    FUZZ_CHECK(second.r.screen == first.r.screen);
    return 0;
}
