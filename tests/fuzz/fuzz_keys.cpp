// The terminal host's key decoder on arbitrary bytes, as a hostile or broken
// terminal (or a paste) may send them. The first byte picks the locale's
// kind and whether a line is being typed; in the rest, 0xFF 0xFF stands for
// the escape delay passing. Checked: at most kMaxOut keys per byte, each a
// character or an extended key; nothing waits after the delay; and wherever
// nothing was waiting, a printable ASCII byte is that key and nothing else
// (nothing at all inside a paste where no line is typed), and ESC gives
// nothing yet.
#include <curses.h>

#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "hosts/posix/terminal_maps.h"

namespace {

using ds::term::DosKey;
using ds::term::KeyDecoder;

void CheckKeys(const DosKey* keys, int n) {
    FUZZ_CHECK(n >= 0 && n <= KeyDecoder::kMaxOut);
    for (int i = 0; i < n; ++i) {
        FUZZ_CHECK(keys[i].n == 1 || keys[i].n == 2);
        if (keys[i].n == 2) FUZZ_CHECK(keys[i].b[0] == 0 && keys[i].b[1] != 0);
        if (keys[i].n == 1) FUZZ_CHECK(keys[i].b[0] != 0);
    }
}

KeyDecoder& Decoder(bool utf8) {
    // Learnt once, as the host does at start-up: the keypad, a few terminfo
    // keys of different shapes, and a byte the single-byte locale decodes.
    static KeyDecoder decoders[2];
    static bool learnt = false;
    if (!learnt) {
        learnt = true;
        for (int u = 0; u < 2; ++u) {
            KeyDecoder& d = decoders[u];
            d.SetUtf8(u == 1);
            d.LearnKeypad();
            d.Learn("\x1b[A", ds::term::KeyCodeToDos(KEY_UP));
            d.Learn("\x1b[5~", ds::term::KeyCodeToDos(KEY_PPAGE));
            d.Learn("\x1b[[A", ds::term::KeyCodeToDos(KEY_F(1)));
            d.Learn("\x1b[1;2P", ds::term::KeyCodeToDos(KEY_F(13)));
            d.Learn("\x1bOP", ds::term::KeyCodeToDos(KEY_F(1)));
            d.SetHighByte(0xE9, U'\u00E9');
        }
    }
    return decoders[utf8 ? 1 : 0];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool utf8 = (data[0] & 1) != 0, typingLine = (data[0] & 2) != 0;
    KeyDecoder d = Decoder(utf8);  // a fresh copy: no state from the last input
    DosKey keys[KeyDecoder::kMaxOut];
    for (size_t i = 1; i < size; ++i) {
        if (data[i] == 0xFF && i + 1 < size && data[i + 1] == 0xFF) {
            CheckKeys(keys, d.Timeout(typingLine, keys));
            FUZZ_CHECK(!d.Pending());
            ++i;
            continue;
        }
        const bool idle = !d.Pending(), refusing = d.Pasting() && !typingLine;
        const int n = d.Feed(data[i], typingLine, keys);
        CheckKeys(keys, n);
        if (idle && refusing) FUZZ_CHECK(n == 0);
        if (idle && !refusing && data[i] >= 0x20 && data[i] < 0x7F)
            FUZZ_CHECK(n == 1 && keys[0].n == 1 && keys[0].b[0] == data[i]);
        if (idle && data[i] == 0x1B) FUZZ_CHECK(n == 0 && d.Pending());
    }
    CheckKeys(keys, d.Timeout(typingLine, keys));
    FUZZ_CHECK(!d.Pending());
    return 0;
}
