// The terminal host's translations: code page 437 to the screen, curses key
// codes to the DOS key stream, VGA colours to the terminal's colours.
#include <gtest/gtest.h>

#include <curses.h>

#include <clocale>
#include <cwchar>
#include <string>

#include "hosts/posix/terminal_maps.h"
#include "os/dos.h"
#include "support/fixtures.h"

namespace ds::term {
namespace {

// Going there and back for every byte proves more than a valid answer: no two bytes may share a
// code point, or one of them would come back as the other. That is why 0xFF has to be the no-break
// space and not the plain space of 0x20.
TEST(Cp437, EveryByteRoundTripsThroughUnicode) {
    for (int b = 0; b < 256; ++b) {
        // The counter is an int and is narrowed only here. A uint8_t counter would wrap from 255
        // to 0 and the loop would never end.
        char32_t u = Cp437ToUnicode(static_cast<uint8_t>(b));
        EXPECT_EQ(UnicodeToCp437(u), b) << "byte " << b << " U+" << std::hex << static_cast<uint32_t>(u);
    }
}

// A table with two entries swapped still passes the round trip, so these fixed pairs tie the
// mapping to the real characters.
TEST(Cp437, KnownCharacters) {
    struct Case {
        uint8_t byte;
        char32_t u;
    };
    // The low bytes stand for their pictures here, not for controls: 0x0D is a note and not a
    // carriage return, 0x07 a bullet and not a bell.
    const Case cases[] = {
        {0xB3, U'│'}, {0xC4, U'─'}, {0xDA, U'┌'}, {0xBF, U'┐'}, {0xC0, U'└'}, {0xD9, U'┘'},
        {0xC9, U'╔'}, {0xCD, U'═'}, {0xBA, U'║'}, {0xBC, U'╝'}, {0xC5, U'┼'}, {0xB0, U'░'},
        {0xDB, U'█'}, {0x01, U'☺'}, {0x07, U'•'}, {0x0D, U'♪'}, {0x1F, U'▼'}, {0x7F, U'⌂'},
        {0x80, U'Ç'}, {0x82, U'é'}, {0x9E, U'₧'}, {0xE1, U'ß'}, {0xE6, U'µ'}, {0xFE, U'■'},
        {0xFF, U'\u00A0'}, {0x41, U'A'}, {0x20, U' '}, {0x7E, U'~'},
    };
    for (const Case& c : cases) EXPECT_EQ(Cp437ToUnicode(c.byte), c.u) << "byte " << int(c.byte);
}

// The glyph and the mapping part at byte 0 alone. Cp437ToUnicode cannot give a space for it, since
// 0x20 has that code point and the round trip would then return 32 for byte 0.
TEST(Cp437, GlyphShowsByteZeroAsBlank) {
    EXPECT_EQ(Cp437Glyph(0), U' ');
    for (int b = 1; b < 256; ++b) EXPECT_EQ(Cp437Glyph(static_cast<uint8_t>(b)), Cp437ToUnicode(static_cast<uint8_t>(b)));
}

TEST(Cp437, EveryGlyphTakesOneColumn) {
    // A glyph of width 0 or 2 would shift the rest of its row on screen.
    const char* old = std::setlocale(LC_CTYPE, nullptr);
    // setlocale returns a pointer into storage that the next setlocale call may overwrite, so the
    // name is copied before the locale changes.
    std::string saved = old ? old : "C";
    // wcwidth answers by the current LC_CTYPE, and the plain C locale need not know the box
    // characters. A failed setlocale changes nothing, so the skip has nothing to put back.
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale";
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(wcwidth(static_cast<wchar_t>(Cp437Glyph(static_cast<uint8_t>(b)))), 1) << "byte " << b;
    // The locale belongs to the whole process and would carry over into later tests. The checks
    // above are EXPECTs, so a failing byte still gets here.
    std::setlocale(LC_CTYPE, saved.c_str());
}

// -1 lies outside 0 to 255, so a refusal can't be taken for a byte. No lookalike is offered
// either: ø is refused, not turned into o.
TEST(Cp437, UnicodeWithoutAByteIsRefused) {
    for (char32_t u : {U'€', U'ø', U'😀', U'\u2028'}) EXPECT_EQ(UnicodeToCp437(u), -1);
}

// For screens without Unicode, a line character becomes a letter of the terminal's alternate
// character set. That set has single lines only, so the single and double forms meet: 0xB3 and
// 0xBA both give 'x', 0xDA and 0xC9 both 'l'.
TEST(Cp437Legacy, LineDrawingUsesTheAlternateSet) {
    struct Case {
        uint8_t byte;
        char letter;
    };
    const Case cases[] = {
        {0xB3, 'x'}, {0xBA, 'x'}, {0xC4, 'q'}, {0xCD, 'q'}, {0xDA, 'l'}, {0xC9, 'l'}, {0xBF, 'k'},
        {0xBB, 'k'}, {0xC0, 'm'}, {0xC8, 'm'}, {0xD9, 'j'}, {0xBC, 'j'}, {0xC3, 't'}, {0xB4, 'u'},
        {0xC2, 'w'}, {0xC1, 'v'}, {0xC5, 'n'}, {0xCE, 'n'}, {0xDB, '0'}, {0xF8, 'f'},
    };
    for (const Case& c : cases) {
        LegacyGlyph g = Cp437Legacy(c.byte);
        // The flag counts as much as the letter. Without it the terminal would print a plain 'x'
        // where a vertical line belongs.
        EXPECT_TRUE(g.acs) << "byte " << int(c.byte);
        EXPECT_EQ(g.ch, c.letter) << "byte " << int(c.byte);
    }
}

// Bytes that aren't drawn from the alternate set must come out as something a 7-bit terminal can
// print. A control character here would move the cursor or worse, and spoil the row.
TEST(Cp437Legacy, EveryOtherByteIsPrintableAscii) {
    for (int b = 0; b < 256; ++b) {
        LegacyGlyph g = Cp437Legacy(static_cast<uint8_t>(b));
        if (g.acs) continue;
        EXPECT_GE(g.ch, 0x20) << "byte " << b;
        EXPECT_LE(g.ch, 0x7E) << "byte " << b;
        // Printable ASCII stands for itself. The bytes outside it are free to be approximated, as
        // the examples below the loop show.
        if (b >= 0x20 && b <= 0x7E) {
            EXPECT_EQ(g.ch, static_cast<char>(b));
        }
    }
    // Byte 0 is blank here as it is in Cp437Glyph. Accented letters lose the accent but keep their
    // case.
    EXPECT_EQ(Cp437Legacy(0).ch, ' ');
    EXPECT_EQ(Cp437Legacy(0x82).ch, 'e');  // é
    EXPECT_EQ(Cp437Legacy(0x9A).ch, 'U');  // Ü
}

// The n bytes of a key as a string, so that tests can compare and join them. The count decides the
// length, so a zero byte is kept, and a key that gives nothing is the empty string.
std::string Bytes(DosKey k) {
    std::string s;
    for (int i = 0; i < k.n; ++i) s.push_back(static_cast<char>(k.b[i]));
    return s;
}
using ds::testing::Ext;

// Curses numbers function keys on past F12 for the shifted ones, twelve to a block: 13 is
// Shift-F1, 25 Ctrl-F1, 49 Alt-F1. Keypad corners and the Find and Select keys come out as the
// matching cursor keys.
TEST(Keys, CursesKeyCodes) {
    struct Case {
        int key;
        std::string bytes;
    };
    // F11 and F12 have scan codes apart from the first ten, so each block is checked on both sides
    // of the gap. KEY_F(22) is 22 - 13 = 9 past Shift-F1, while KEY_F(23) starts again at
    // kScanShiftF11. KEY_F(37), after the Ctrl block, and KEY_F(0) give nothing.
    const Case cases[] = {
        {KEY_F(1), Ext(kScanF1)}, {KEY_F(2), Ext(kScanF1 + 1)}, {KEY_F(10), Ext(kScanF10)},
        {KEY_F(11), Ext(kScanF11)}, {KEY_F(12), Ext(kScanF12)}, {KEY_HOME, Ext(kScanHome)}, {KEY_UP, Ext(kScanUp)},
        {KEY_PPAGE, Ext(kScanPgUp)}, {KEY_LEFT, Ext(kScanLeft)}, {KEY_RIGHT, Ext(kScanRight)},
        {KEY_END, Ext(kScanEnd)}, {KEY_DOWN, Ext(kScanDown)}, {KEY_NPAGE, Ext(kScanPgDn)}, {KEY_IC, Ext(kScanIns)},
        {KEY_DC, Ext(kScanDel)}, {KEY_A1, Ext(kScanHome)}, {KEY_A3, Ext(kScanPgUp)}, {KEY_B2, Ext(kScanCenter)},
        {KEY_C1, Ext(kScanEnd)}, {KEY_C3, Ext(kScanPgDn)}, {KEY_FIND, Ext(kScanHome)}, {KEY_SELECT, Ext(kScanEnd)},
        {KEY_BTAB, Ext(kScanShiftTab)}, {KEY_F(13), Ext(kScanShiftF1)}, {KEY_F(22), Ext(kScanShiftF1 + 9)},
        {KEY_F(23), Ext(kScanShiftF11)}, {KEY_F(24), Ext(kScanShiftF11 + 1)}, {KEY_F(25), Ext(kScanCtrlF1)},
        {KEY_F(36), Ext(kScanCtrlF11 + 1)}, {KEY_F(49), Ext(kScanAltF1)}, {KEY_F(60), Ext(kScanAltF11 + 1)},
        {KEY_BACKSPACE, "\x08"},
        {KEY_ENTER, "\r"},     {KEY_MOUSE, ""},         {KEY_F(37), ""},        {KEY_F(0), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Bytes(KeyCodeToDos(c.key)), c.bytes) << "curses key " << c.key;
}

// Terminals differ in what Enter and Backspace send, so 13 and 10 both become "\r", and 127 and 8
// both become "\x08". Other characters go through code page 437, and one it lacks gives no byte at
// all.
TEST(Keys, TypedCharacters) {
    struct Case {
        uint32_t wc;
        std::string bytes;
    };
    // Character 0 becomes the extended code for Ctrl-@, not a bare zero byte. U+00E9 goes to 0x82
    // and U+2502 to 0xB3, as in the code page table.
    const Case cases[] = {
        {'\r', "\r"},   {'\n', "\r"},     {127, "\x08"},   {8, "\x08"},     {9, "\t"},
        {27, "\x1b"},   {3, "\x03"},      {'a', "a"},      {'Z', "Z"},      {'~', "~"},
        {0, Ext(kScanCtrlAt)},    {0xE9, "\x82"},   {0xC7, "\x80"},  {0x2502, "\xb3"}, {0xA0, "\xff"},
        {0x20AC, ""},   {0x1F600, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Bytes(CharToDos(c.wc)), c.bytes) << "U+" << std::hex << c.wc;
}

// Alt scan codes follow the keys' places on the keyboard, one by one along a row. So 'e', at index
// 2 of the first row, must give kScanAltQ + 2, and '0', at index 9 of the last, kScanAlt1 + 9.
TEST(Keys, AltLettersAndDigitsGiveScanCodes) {
    const char* rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm", "1234567890"};
    const int first[] = {kScanAltQ, kScanAltA, kScanAltZ, kScanAlt1};
    for (int r = 0; r < 4; ++r)
        for (int i = 0; rows[r][i]; ++i) {
            char c = rows[r][i];
            EXPECT_EQ(Bytes(AltToDos(static_cast<uint8_t>(c))), Ext(first[r] + i)) << "Alt+" << c;
            // Letters alone have an upper case 32 below: 'q' is 113 and 'Q' 81. Digits are kept
            // out because '1' - 32 is 17, a control character.
            if (c >= 'a') {
                EXPECT_EQ(Bytes(AltToDos(static_cast<uint8_t>(c - 32))), Ext(first[r] + i)) << "Alt+" << c;
            }
        }
    // The alphabetical table has to agree with the rows: 'b' is entry 1 there and index 4 in
    // "zxcvbnm", so both name kScanAltZ + 4.
    EXPECT_EQ(Bytes(AltToDos('b')), Ext(kLetterScan['b' - 'a']));
    // The rest of the keyboard by its unshifted and shifted character.
    const std::pair<uint32_t, int> others[] = {
        {'!', kScanAlt1}, {')', kScanAlt0}, {'_', kScanAltMinus}, {'+', kScanAltEquals},
        {'[', 26}, {'{', 26}, {']', 27}, {'}', 27},
        {';', 39},  {'"', 40},  {'`', 41},  {'~', 41},  {'\\', 43}, {',', 51}, {'>', 52}, {'?', 53},
        {'\r', kScanEnter}, {0x7F, kScanBackspace}, {'\t', 165},
    };
    // Both characters of a key share one scan code, since Alt tells the program which key was
    // struck and not what it would type: '[' and '{' are both 26.
    for (auto [c, scan] : others) EXPECT_EQ(Bytes(AltToDos(c)), Ext(scan)) << "Alt+" << c;
    // These have no Alt code. A count of 0 means the key is dropped, not passed on without its
    // Alt.
    for (uint32_t c : {uint32_t(' '), uint32_t(27), uint32_t(1), uint32_t(0xE9)}) EXPECT_EQ(AltToDos(c).n, 0) << c;
}

// Feeds `steps` to a decoder that knows a cursor key and F13's neighbour
// F12; "\t\t" between bytes stands for the escape delay passing. A paste
// refused shows as "<beep>" where it ends.
std::string Decode(KeyDecoder& d, const std::string& steps, bool typingLine) {
    std::string out;
    DosKey keys[KeyDecoder::kMaxOut];
    // Collects what one call gave. The refused paste is asked about after every call, so that
    // "<beep>" lands in the string at the point where the decoder reported it, ahead of keys from
    // later bytes.
    auto take = [&](int n) {
        for (int i = 0; i < n; ++i) out += Bytes(keys[i]);
        if (d.TakeRefusedPaste()) out += "<beep>";
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        // On the last byte compare sees one character only and can't match, so a single tab is
        // still fed as a tab. The extra ++i steps over the second tab of the pair.
        if (steps.compare(i, 2, "\t\t") == 0) {
            take(d.Timeout(typingLine, keys));
            ++i;
            continue;
        }
        // char may be signed, so a byte such as 0xC3 is made unsigned before the decoder sees it.
        take(d.Feed(static_cast<uint8_t>(steps[i]), typingLine, keys));
    }
    // Bytes still held back at the end show in the result. A case that expects plain keys
    // therefore also checks that the decoder was left with nothing undecided.
    if (d.Pending()) out += "<pending>";
    if (d.Pasting()) out += "<pasting>";
    return out;
}

// A decoder with a fixed set of sequences, so the results don't hang on the terminal the tests run
// in. The keypad is learnt first because an earlier meaning wins over a later one.
KeyDecoder Learnt(bool utf8) {
    KeyDecoder d;
    d.SetUtf8(utf8);
    d.LearnKeypad();
    d.Learn("\x1b[A", KeyCodeToDos(KEY_UP));
    d.Learn("\x1b[24~", KeyCodeToDos(KEY_F(12)));
    d.Learn("\x1b[11~", KeyCodeToDos(KEY_F(1)));
    d.Learn("\x1b[C", KeyCodeToDos(KEY_RIGHT));
    d.Learn("\x1b[5~", KeyCodeToDos(KEY_PPAGE));
    d.Learn("\x1b[7~", KeyCodeToDos(KEY_HOME));
    d.Learn("\x1b[1;2P", KeyCodeToDos(KEY_F(13)));
    d.Learn("\x1b[[A", KeyCodeToDos(KEY_F(1)));
    // In the single-byte mode 0xE9 is the one high byte given a character, which leaves 0xC3 and
    // 0xA9 without one for the tests below.
    if (!utf8) d.SetHighByte(0xE9, U'é');
    return d;
}

// One run of Decode and what it must give. typingLine matters most after an Esc: in a line, Esc
// and a character are two keys, elsewhere they are Alt with that character.
struct DecodeCase {
    std::string steps;
    bool typingLine;
    std::string keys;
    const char* what;
};

// A sequence that means nothing here must vanish whole, since any leftover byte would be taken as
// a command. Many cases end in an x or a 2 to show that the decoder finds its feet again on the
// very next key.
TEST(KeyDecoder, SequencesCharactersAndStrayBytes) {
    // Literals such as "\x1b" "5" are split because a hex escape takes in every hex digit after
    // it. UTF-8 is put together before the code page lookup: C3 A9 is 3 * 64 + 41 = 233, U+00E9,
    // which gives 0x82. When a character breaks off, as in C3 then '2', the lead byte goes and the
    // '2' stays.
    const DecodeCase cases[] = {
        {"\x1bOq\x1bOy\x1bOp", false, "190", "keypad digits"},
        {"\x1bOj\x1bOk\x1bOm\x1bOn\x1bOo\x1bOl\x1bOX", false, "*+-./,=", "keypad operators"},
        {"\x1bOM", true, "\r", "keypad Enter"},
        {"\x1b[A", false, Ext(kScanUp), "a learnt key"},
        {"\x1b[[A", false, Ext(kScanF1), "a learnt key that is no complete CSI by itself"},
        {"\x1b[24~x", false, Ext(kScanF12) + "x", "F12"},
        {"\x1b[25~x", false, "x", "an unknown CSI"},
        {"\x1b[1;5Ax", false, "x", "a CSI with parameters"},
        {"\x1b[?1;2$yx", false, "x", "a CSI with an intermediate"},
        {"\x1bO5Px", false, "x", "an SS3 with a parameter"},
        {"\x1b[M !!x", false, "x", "an X10 mouse report"},
        {"\x1b[<0;12;3Mx", false, "x", "an SGR mouse report"},
        {std::string("\x1b[").append(40, '1').append("~x"), false, "x", "a sequence longer than kept"},
        {"\x1b[1\rx", false, "\rx", "a sequence cut off by a control"},
        {"\x1b[5\t\t~", false, "~", "a sequence cut short by the delay"},
        {"\x1b\t\t", false, "\x1b", "Esc"},
        {"\x1b\t\t", true, "\x1b", "Esc in a line"},
        {"\x1b\t\t\x1b[A", false, "\x1b" + ds::testing::kUp, "Esc, then a key"},
        {"\x1b`", false, Ext(41), "Alt+`"},
        {"\x1b`", true, "\x1b`", "Esc then ` in a line"},
        {"\x1b" "5", false, Ext(kScanAlt1 + 4), "Alt+5"},
        {"\x1b" "5", true, "\x1b" "5", "Esc then 5 in a line"},
        {"\x1b[\t\t", false, Ext(26), "Alt+["},
        {"\x1b[\t\t", true, "\x1b[", "Esc then [ in a line"},
        {"\x1bO\t\t", false, Ext(kLetterScan['o' - 'a']), "Alt+O"},
        {"\x1b\xc3\xa9x", false, "x", "Alt with a character beyond ASCII"},
        {"\x1b\xc3\xa9", true, "\x1b\x82", "Esc then é in a line"},
        {"\xc3\xa9", false, "\x82", "é"},
        {"\xe2\x94\x82", false, "\xb3", "a box line"},
        {"\xe9\xe9" "2", false, "2", "Latin-1 bytes"},
        {"\xc3" "2", false, "2", "a character broken off"},
        {"\xc3\t\t", false, "", "a character cut short by the delay"},
        {"\xff\x80\xbf" "2", false, "2", "bytes that start no character"},
        {"\xe0\x80\x80" "2", false, "2", "an overlong form"},
        {"\xed\xa0\x80" "2", false, "2", "a surrogate"},
        {"\xe2\x82\xac" "2", false, "2", "a character code page 437 lacks"},
    };
    for (const DecodeCase& c : cases) {
        // A new decoder for each case, so bytes held or a paste left open by one can't change the
        // next.
        KeyDecoder d = Learnt(true);
        EXPECT_EQ(Decode(d, c.steps, c.typingLine), c.keys) << c.what;
    }
}

// Esc, then a key. Appended to one string: GCC 12 at -O3 warns (-Wrestrict)
// on a literal + a temporary string.
std::string EscThen(const std::string& key) {
    std::string s(1, '\x1b');
    s += key;
    return s;
}

// urxvt sends Alt with a key as ESC and the key's sequence.
TEST(KeyDecoder, EscBeforeAWholeSequenceIsAltWithThatKey) {
    // A whole sequence after the Esc means Alt with that key even in a line, while Esc and a plain
    // character stay separate there. With three Escs, the first is a key of its own and the last
    // belongs to the sequence. A combination without a DOS code gives nothing, not the key without
    // Alt.
    const DecodeCase cases[] = {
        {"\x1b\x1b[11~", false, Ext(kScanAltF1), "Alt+F1"},
        {"\x1b\x1b[24~", false, Ext(kScanAltF11 + 1), "Alt+F12"},
        {"\x1b\x1b[C", false, Ext(kScanAltRight), "Alt+Right"},
        {"\x1b\x1b[5~", false, Ext(kScanAltPgUp), "Alt+PgUp"},
        {"\x1b\x1b[7~", false, Ext(kScanAltHome), "Alt+Home"},
        {"\x1b\x1b[C", true, Ext(kScanAltRight), "Alt+Right in a line"},
        {"\x1b\x1b[1;2Px", false, "x", "Alt+Shift+F1, which the keyboard lacks"},
        {"\x1b\x1bOqx", false, "x", "Alt with a keypad digit"},
        {"\x1b\x1b[25~x", false, "x", "Esc before an unknown sequence"},
        {"\x1b\x1b\t\t", false, "\x1b\x1b", "Esc twice"},
        {"\x1b\x1b\x1b[C", false, EscThen(Ext(kScanAltRight)), "Esc, then Alt+Right"},
        {"\x1b\x1bx", false, EscThen(Ext(kLetterScan['x' - 'a'])), "Esc, then Alt+X"},
        {"\x1b\x1bx", true, "\x1b\x1bx", "Esc twice, then x in a line"},
        {"\x1b\x1b[\t\t", false, EscThen(Ext(26)), "Esc, then Alt+["},
        {"\x1b\x1b[\t\t", true, "\x1b\x1b[", "Esc twice, then [ in a line"},
    };
    for (const DecodeCase& c : cases) {
        KeyDecoder d = Learnt(true);
        EXPECT_EQ(Decode(d, c.steps, c.typingLine), c.keys) << c.what;
    }
}

// The terminal marks where a paste starts and ends. Within a line the text is typed as it comes;
// elsewhere it would run as commands, so all of it is dropped for a single beep.
TEST(KeyDecoder, APasteIsTypedIntoALineAndRefusedElsewhere) {
    const std::string start = "\x1b[200~", end = "\x1b[201~";
    // While a paste is refused, the Enter and the cursor key inside it are dropped too. If the end
    // mark never arrives, the delay closes the paste, so that the x typed afterwards counts as a
    // key again. An end mark without a start is swallowed without a beep.
    const DecodeCase cases[] = {
        {start + "hello world 12" + end + "x", false, "<beep>x", "on the record screen"},
        {start + "d\r\x1b[A" + end, false, "<beep>", "keys and a sequence inside it"},
        {start + end, false, "<beep>", "an empty one"},
        {start + "hello world 12" + end + "x", true, "hello world 12x", "into a line"},
        {start + "12\r" + end, true, "12\r", "into a line, with its Enter"},
        {start + "ab", false, "<pasting>", "its end still to come"},
        {start + "ab\t\t" + "x", false, "<beep>x", "its end lost"},
        {start + "ab\t\t" + "x", true, "abx", "its end lost, in a line"},
        {end + "x", false, "x", "an end without a start"},
        {"\x1b[200;1~x", false, "x", "another sequence"},
    };
    for (const DecodeCase& c : cases) {
        KeyDecoder d = Learnt(true);
        EXPECT_EQ(Decode(d, c.steps, c.typingLine), c.keys) << c.what;
    }
}

// Enter ends the line the paste went into; what follows would be commands.
TEST(KeyDecoder, APasteOutlivingItsLineIsRefusedFromThere) {
    // One decoder serves both calls, because the open paste has to outlast the change of
    // typingLine. The first call types "12" and Enter; in the second, "dq" is dropped, the end
    // mark brings the beep, and x is a normal key.
    KeyDecoder d = Learnt(true);
    EXPECT_EQ(Decode(d, "\x1b[200~12\r", true), "12\r<pasting>");
    EXPECT_EQ(Decode(d, "dq\x1b[201~x", false), "<beep>x");
}

// Without UTF-8 each high byte stands alone and is looked up by itself, so C3 A9 is two unknown
// bytes and not an é. Alt with such a character gives nothing, as it does in UTF-8.
TEST(KeyDecoder, SingleByteLocale) {
    const DecodeCase cases[] = {
        {"\xe9", false, "\x82", "a byte the locale decodes"},
        {"\xc3\xa9" "2", false, "2", "bytes it does not"},
        {"\x1b\xe9x", false, "x", "Alt with one"},
    };
    for (const DecodeCase& c : cases) {
        KeyDecoder d = Learnt(false);
        EXPECT_EQ(Decode(d, c.steps, c.typingLine), c.keys) << c.what;
    }
}

// Learn returns false, and changes nothing, for a sequence that already has a meaning or doesn't
// start with Esc. That lets the keypad keep its digits when the terminal's own key list is added
// after it.
TEST(KeyDecoder, TheFirstMeaningLearntWins) {
    KeyDecoder d;
    d.LearnKeypad();
    EXPECT_FALSE(d.Learn("\x1bOq", KeyCodeToDos(KEY_C1)));  // terminfo's name for keypad 1
    EXPECT_TRUE(d.Learn("\x1bOA", KeyCodeToDos(KEY_UP)));
    EXPECT_FALSE(d.Learn("\x1bOA", KeyCodeToDos(KEY_DOWN)));
    EXPECT_FALSE(d.Learn("x", KeyCodeToDos(KEY_UP))) << "not an escape sequence";
    // The results, not just the return values: the refused calls left the digit 1 and Up in place.
    EXPECT_EQ(Decode(d, "\x1bOq\x1bOA", false), "1" + ds::testing::kUp);
}

TEST(Colors, VgaPaletteOn256Colours) {
    // Worked out by hand from the xterm cube (0, 95, 135, 175, 215, 255) and
    // grey ramp (8 + 10k): AA is 175, 55 is 95 in the cube, 555555 and AAAAAA
    // lie nearer the greys 88 and 168.
    const int expected[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
    // Entry 12 is 16 + 36 * 5 + 6 * 1 + 1 = 203, the cube levels 255, 95, 95. Entry 7 is grey
    // number 16, 8 + 160 = 168, at index 232 + 16 = 248.
    for (int c = 0; c < 16; ++c) {
        EXPECT_EQ(NearestXterm256(kVgaRgb[c]), expected[c]) << "colour " << c;
        // There are eight backgrounds, hence c & 7. Bold stays off at this depth because the
        // bright colours have palette entries of their own.
        TermColor t = VgaToTerm(c, c & 7, ColorDepth::Colors256);
        EXPECT_EQ(t.fg, expected[c]);
        EXPECT_EQ(t.bg, expected[c & 7]);
        EXPECT_FALSE(t.bold);
    }
}

TEST(Colors, SixteenAndEightColourTerminals) {
    // VGA order black, blue, green, cyan, red, magenta, brown, grey.
    const short ansi[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN, COLOR_RED, COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
    // VGA has blue as 1 and red as 4, curses the other way round. These two checks show that the
    // table above really reorders and isn't the identity.
    EXPECT_EQ(COLOR_BLUE, 4);
    EXPECT_EQ(COLOR_RED, 1);
    for (int fg = 0; fg < 16; ++fg)
        for (int bg = 0; bg < 8; ++bg) {
            // With 16 colours a bright foreground is the plain one plus 8. With eight there is no
            // such number, so bold has to carry the brightness.
            TermColor t16 = VgaToTerm(fg, bg, ColorDepth::Colors16);
            EXPECT_EQ(t16.fg, ansi[fg & 7] + (fg >= 8 ? 8 : 0));
            EXPECT_EQ(t16.bg, ansi[bg]);
            EXPECT_FALSE(t16.bold);
            TermColor t8 = VgaToTerm(fg, bg, ColorDepth::Colors8);
            EXPECT_EQ(t8.fg, ansi[fg & 7]);
            EXPECT_EQ(t8.bg, ansi[bg]);
            EXPECT_EQ(t8.bold, fg >= 8);
        }
    // 12 & 7 is 4, red in VGA order, which is 1 in curses; 1 + 8 = 9.
    EXPECT_EQ(VgaToTerm(12, 1, ColorDepth::Colors16).fg, 9);  // light red
    EXPECT_EQ(VgaToTerm(14, 1, ColorDepth::Colors16).fg, 11); // yellow
    EXPECT_EQ(DepthFor(256), ColorDepth::Colors256);
    // A count between the known depths goes down to the next one: 88 colours are used as 16, since
    // the indices worked out for 256 wouldn't fit that palette.
    EXPECT_EQ(DepthFor(88), ColorDepth::Colors16);
    EXPECT_EQ(DepthFor(16), ColorDepth::Colors16);
    EXPECT_EQ(DepthFor(8), ColorDepth::Colors8);
}

// Every combination gets a pair inside the limit that shows its colours;
// only a plan short of pairs may leave some on pair 0.
void CheckPlan(const PairPlan& p, int colorPairs, bool allExact) {
    // pairsUsed counts pair 0 as well, so the highest pair number is one less than it.
    EXPECT_LE(p.pairsUsed, colorPairs);
    for (int fg = 0; fg < 16; ++fg) {
        // Bold hangs on the foreground alone, so any background will do for the comparison.
        EXPECT_EQ(p.bold[fg], VgaToTerm(fg, 0, p.depth).bold);
        for (int bg = 0; bg < 8; ++bg) {
            short pair = p.pair[fg][bg];
            // These are ASSERTs because pair is an index into p.fg and p.bg further down, and a
            // bad one must stop the check first.
            ASSERT_GE(pair, 0);
            ASSERT_LT(pair, p.pairsUsed);
            TermColor t = VgaToTerm(fg, bg, p.depth);
            // Pair 0 counts as a real match only when the plan relies on it being grey on black
            // and this combination comes to just those colours.
            bool zeroShowsIt = p.pairZeroGrey && p.fg[0] == t.fg && p.bg[0] == t.bg;
            // Otherwise pair 0 means the combination got no pair. That is an error in an exact
            // plan; in a short one the colours are given up and there is nothing left to compare.
            if (pair == 0 && !zeroShowsIt) {
                EXPECT_FALSE(allExact) << fg << "/" << bg << " lost its colours";
                continue;
            }
            EXPECT_EQ(p.fg[pair], t.fg) << fg << "/" << bg;
            EXPECT_EQ(p.bg[pair], t.bg) << fg << "/" << bg;
        }
    }
}

TEST(Colors, PairPlansFitTheTerminal) {
    struct Case {
        int colors, pairs;
        ColorDepth depth;
        bool exact;
        bool zeroGrey;
    };
    // Sixteen foregrounds on eight backgrounds need 128 pairs. With 129 pair 0 can stay unused;
    // with 128 it has to serve as grey on black. At 64 the 128 don't fit, so the plan drops to
    // eight colours, 8 * 8 = 64, and bold makes the bright ones.
    const Case cases[] = {
        {256, 65536, ColorDepth::Colors256, true, false},  // xterm-256color
        {256, 32767, ColorDepth::Colors256, true, false},
        {256, 129, ColorDepth::Colors256, true, false},    // 128 combinations and pair 0
        {256, 128, ColorDepth::Colors256, true, true},
        {256, 64, ColorDepth::Colors8, true, true},        // falls back to eight plus bold
        {16, 256, ColorDepth::Colors16, true, false},
        {8, 64, ColorDepth::Colors8, true, true},          // linux, xterm
        {8, 65, ColorDepth::Colors8, true, false},
        {8, 16, ColorDepth::Colors8, false, true},         // too few: some lose colour, none crash
    };
    for (const Case& c : cases) {
        // CheckPlan's failures point at lines in the helper, so the trace says which terminal was
        // being planned.
        SCOPED_TRACE(std::to_string(c.colors) + " colours, " + std::to_string(c.pairs) + " pairs");
        PairPlan p;
        PlanPairs(c.colors, c.pairs, &p);
        EXPECT_EQ(p.depth, c.depth);
        EXPECT_EQ(p.pairZeroGrey, c.zeroGrey);
        CheckPlan(p, c.pairs, c.exact);
        if (p.pairZeroGrey) {
            // Grey on black, foreground 7 on background 0, is the combination that pair 0 takes
            // over.
            EXPECT_EQ(p.pair[7][0], 0);
        }
    }
}

}  // namespace
}  // namespace ds::term
