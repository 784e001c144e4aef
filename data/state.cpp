#include "data/state.h"

#include <cstring>

namespace ds {

EditorState g;

void ResetEditorState() {
    std::memset(&g.Config, 0, sizeof g.Config);
    std::memset(&g.Shown, 0, sizeof g.Shown);
    g.ConfigFile = RecordFile{};
    g.HistoryFile = RecordFile{};
    g.FooterText1 = ShortString{};
    g.FooterText2 = ShortString{};
    g.CurrentEntry = 0;
    g.EntryCount = 0;
}

}  // namespace ds
