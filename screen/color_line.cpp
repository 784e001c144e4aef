#include "runtime/console.h"
#include "screen/help.h"

namespace ds {

namespace {

int DigitValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
}

int Upper(int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

void Pause() {
    ShowColorLine("`01[`09PAUSE`01]`07");
    WaitForEnter();
}

}  // namespace

// A code cut off at the end of the line counts its missing characters as
// absent: digit value 0 for a colour pair, no match for the other two.
void ShowColorLine(const ShortString& text) {
    const ShortString line = text;
    const int n = line.len;
    auto at = [&](int i) -> int { return i < n ? static_cast<uint8_t>(line.ch[i]) : -1; };
    for (int i = 0; i < n;) {
        int c = at(i);
        if (c == '`') {
            int b = at(i + 1), f = at(i + 2);
            TextColor(DigitValue(f));
            TextBackground(DigitValue(b));
            i += 3;
        } else if (c == '|') {
            int a = at(i + 1), b = at(i + 2);
            if (a >= '0' && a <= '9' && b >= '0' && b <= '9') {
                int v = (a - '0') * 10 + (b - '0');
                if (v <= 15)
                    TextColor(v);
                else if (v <= 31)
                    TextBackground(v - 16);
            }
            i += 3;
        } else if (c == '~') {
            int a = Upper(at(i + 1)), b = Upper(at(i + 2));
            if (a == 'S' && b == 'P')
                Pause();
            else if (a == 'S' && b == 'C')
                ClrScr();
            i += 3;
        } else {
            // Plain text up to the next code goes out in one write.
            int j = i + 1;
            while (j < n && line.ch[j] != '`' && line.ch[j] != '|' && line.ch[j] != '~') ++j;
            WriteText(std::string_view(line.ch + i, static_cast<size_t>(j - i)));
            i = j;
        }
    }
}

}  // namespace ds
