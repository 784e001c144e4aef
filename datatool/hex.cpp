/*
 * Writes each byte as two lower-case digits, high half first, and reads digits of either case back
 * through a 256-entry table built at compile time. AppendHex grows the string once and lets PutHex
 * fill it.
 */
#include "datatool/hex.h"

#include <array>

namespace ds::datatool {

namespace {

constexpr auto kValues = [] {
    std::array<int8_t, 256> v{};
    for (int c = 0; c < 256; ++c)
        v[static_cast<size_t>(c)] = static_cast<int8_t>(c >= '0' && c <= '9'   ? c - '0'
                                                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                                               : -1);
    return v;
}();

}  // namespace

char* PutHex(char* to, const uint8_t* bytes, size_t n) {
    static constexpr char kDigits[] = "0123456789abcdef";
    for (size_t i = 0; i < n; ++i) {
        *to++ = kDigits[bytes[i] >> 4];
        *to++ = kDigits[bytes[i] & 15];
    }
    return to;
}

void AppendHex(std::string& out, const uint8_t* bytes, size_t n) {
    size_t at = out.size();
    out.resize(at + 2 * n);
    PutHex(out.data() + at, bytes, n);
}

// The cast keeps a negative char from indexing before the table.
int HexValue(char c) { return kValues[static_cast<uint8_t>(c)]; }

bool ParseHex(const char* s, uint8_t* out, size_t n) {
    int bad = 0;
    for (size_t i = 0; i < n; ++i) {
        int hi = HexValue(s[2 * i]), lo = HexValue(s[2 * i + 1]);
        // A -1 sets the sign bit, and OR keeps it to the end, so one test after the loop suffices.
        // On failure `out` has been written all the same.
        bad |= hi | lo;
        out[i] = static_cast<uint8_t>(hi * 16 + lo);
    }
    return bad >= 0;
}

}  // namespace ds::datatool
