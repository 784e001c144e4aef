// HELP.DAT page reading on an arbitrary file, in both profiles. The pages are
// split here from the file's bytes; every pause code in a shown line gets one
// Enter, and the viewer must take exactly those and come back to the frame.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "data/state.h"
#include "fuzz_support.h"
#include "hosts/script/script_host.h"
#include "runtime/console.h"
#include "runtime/host.h"
#include "runtime/io.h"
#include "runtime/profile.h"
#include "screen/help.h"

namespace {

using namespace ds;

class Lines {
  public:
    Lines(std::string_view bytes, bool ctrlZEnds) : b_(bytes) {
        if (ctrlZEnds) b_ = b_.substr(0, b_.find('\x1A'));
    }
    bool AtEnd() const { return pos_ >= b_.size(); }
    // Up to the next CR (an LF just after it skipped too), cut to 255.
    std::string_view Next() {
        if (AtEnd()) return {};
        const size_t cr = std::min(b_.find('\r', pos_), b_.size());
        std::string_view line = b_.substr(pos_, std::min<size_t>(cr - pos_, 255));
        pos_ = std::min(cr + 1, b_.size());
        if (pos_ < b_.size() && b_[pos_] == '\n') ++pos_;
        return line;
    }

  private:
    std::string_view b_;
    size_t pos_ = 0;
};

// A code is three characters from a '`', '|' or '~'.
size_t NextCode(std::string_view line, size_t from) {
    size_t next = line.size();
    if (from >= next) return next;
    for (char c : {'`', '|', '~'})
        if (const void* at = std::memchr(line.data() + from, c, next - from))
            next = static_cast<size_t>(static_cast<const char*>(at) - line.data());
    return next;
}

int PausesIn(std::string_view line) {
    int n = 0;
    for (size_t i = NextCode(line, 0); i < line.size(); i = NextCode(line, std::min(i + 3, line.size()))) {
        if (line[i] == '~' && i + 2 < line.size() && (line[i + 1] | 0x20) == 's' && (line[i + 2] | 0x20) == 'p') ++n;
    }
    return n;
}

// The pause codes of the lines the viewer shows.
int ShownPauses(std::string_view bytes, bool ctrlZEnds) {
    Lines in(bytes, ctrlZEnds);
    int pauses = 0;
    for (;;) {
        in.Next();  // header
        std::string_view line = in.Next();
        for (;;) {
            pauses += PausesIn(line);
            if (in.AtEnd()) break;
            line = in.Next();
            if (!line.empty() && line[0] == '@') break;
        }
        if (in.AtEnd()) return pauses;
    }
}

const std::string& HelpPath() {
    static const std::string path = fuzz::ScratchFile("HELP.DAT");
    return path;
}

void ShowOnce(const Profile& p, int pauses) {
    const std::string& path = HelpPath();
    fuzz::PauseHost host;
    SelectProfile(p);
    InstallHost(&host);
    fuzz::FreshConsole();
    IOResult();
    ResetEditorState();
    for (int i = 0; i < pauses; ++i) host.Push(13);
    const int fds = fuzz::OpenDescriptors();
    try {
        ShowHelp(ShortString(path), "Help", "Fuzz");
    } catch (const KeysExhausted&) {
        FUZZ_FAIL("waited for more keys than the shown lines pause for");
    } catch (const ProgramExit&) {
        FUZZ_FAIL("the viewer ended the run");
    }
    const ScreenModel& s = Screen();
    fuzz::CheckScreenSane(s);
    FUZZ_CHECK(host.keysLeft() == 0);
    FUZZ_CHECK(fuzz::OpenDescriptors() == fds);
    FUZZ_CHECK(s.attr == 0x17);
    FUZZ_CHECK(s.winX1 == 1 && s.winY1 == 1 && s.winX2 == kCols && s.winY2 == kRows);
    // The banner and the empty frame are back.
    FUZZ_CHECK(s.cells[0][0].ch == 0xDA && s.cells[3][0].ch == 0xDA && s.cells[23][79].ch == 0xD9);
    FUZZ_CHECK(s.cells[4][1].ch == ' ');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    fuzz::WriteFile(HelpPath(), bytes);
    // The whole text's pauses, and those before a Ctrl-Z for a profile it ends the text in.
    const int all = ShownPauses(bytes, false);
    const bool ctrlZ = bytes.find('\x1A') != std::string_view::npos;
    for (const Profile* p : {&kDosProfile, &kOs2Profile})
        ShowOnce(*p, ctrlZ && p->ctrlZEndsText ? ShownPauses(bytes, true) : all);
    return 0;
}
