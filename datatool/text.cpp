/*
 * Converts between code page 437 bytes and UTF-8. Towards UTF-8 each byte has a character, so
 * nothing can fail; the way back decodes strictly and stops at the first character it cannot
 * place, leaving in `out` what was converted before it.
 */
#include "datatool/text.h"

#include "runtime/cp437.h"

namespace ds::datatool {

void AppendCp437AsUtf8(std::string& out, std::string_view bytes) {
    for (char c : bytes) {
        auto b = static_cast<uint8_t>(c);
        // 0x7F takes the table's way like the control bytes, as the code page has a glyph for it.
        if (b >= 0x20 && b < 0x7F)
            out += c;
        else
            AppendUtf8(out, Cp437ToUnicode(b));
    }
}

std::string Cp437AsUtf8(std::string_view bytes) {
    std::string s;
    AppendCp437AsUtf8(s, bytes);
    return s;
}

TextError Utf8ToCp437(std::string_view s, std::string& out, size_t* at) {
    out.clear();
    size_t i = 0;
    while (i < s.size()) {
        *at = i;
        auto b = static_cast<uint8_t>(s[i]);
        char32_t u;
        size_t n;
        // C0 and C1 could only begin overlong pairs, and F5 upwards would exceed U+10FFFF, so
        // neither is a lead byte. For C3 A9, u starts as 3 and becomes 3 << 6 | 0x29 = 0xE9.
        if (b < 0x80) {
            u = b;
            n = 1;
        } else if (b >= 0xC2 && b < 0xE0) {
            u = b & 0x1F;
            n = 2;
        } else if (b >= 0xE0 && b < 0xF0) {
            u = b & 0x0F;
            n = 3;
        } else if (b >= 0xF0 && b < 0xF5) {
            u = b & 0x07;
            n = 4;
        } else {
            return TextError::NotUtf8;
        }
        // Checked before the loop, which would otherwise read past a sequence cut off at the end.
        if (i + n > s.size()) return TextError::NotUtf8;
        for (size_t k = 1; k < n; ++k) {
            auto c = static_cast<uint8_t>(s[i + k]);
            if ((c & 0xC0) != 0x80) return TextError::NotUtf8;
            u = (u << 6) | (c & 0x3F);
        }
        // Overlong forms and surrogates are not UTF-8.
        if ((n == 3 && (u < 0x800 || (u >= 0xD800 && u < 0xE000))) || (n == 4 && (u < 0x10000 || u > 0x10FFFF)))
            return TextError::NotUtf8;
        // Control characters, as a spreadsheet's line break in a cell, stand
        // for their own bytes; export writes the code page's glyphs for them.
        int byte = u < 0x80 ? static_cast<int>(u) : UnicodeToCp437(u);
        if (byte < 0) return TextError::NotCp437;
        out += static_cast<char>(byte);
        i += n;
    }
    return TextError::None;
}

}  // namespace ds::datatool
