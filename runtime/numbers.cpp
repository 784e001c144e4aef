/*
 * Turns a typed token into a 32-bit integer by the active profile's grammar, and supplies the
 * table of separators for a given grammar. ConvertNumber zeroes the result and picks a converter,
 * which stores a value only once the whole token is accepted, so a refused token leaves 0.
 */
#include "runtime/numbers.h"

#include "runtime/profile.h"

namespace ds {

static bool IsHexDigit(char c, uint32_t* d) {
    if (c >= '0' && c <= '9') *d = static_cast<uint32_t>(c - '0');
    else if (c >= 'A' && c <= 'F') *d = static_cast<uint32_t>(c - 'A' + 10);
    else if (c >= 'a' && c <= 'f') *d = static_cast<uint32_t>(c - 'a' + 10);
    else return false;
    return true;
}

// The decimal digits from t[i] to the end, at least one, the value at most
// `limit`.
static bool Decimal(std::string_view t, size_t i, uint64_t limit, uint32_t* value) {
    if (i == t.size()) return false;
    uint64_t mag = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9') return false;
        mag = mag * 10 + static_cast<uint64_t>(t[i] - '0');
        // Tested after each digit, so mag stays small enough that the next multiplication cannot
        // overflow 64 bits.
        if (mag > limit) return false;
    }
    *value = static_cast<uint32_t>(mag);
    return true;
}

static bool ConvertDos(std::string_view t, int32_t* out) {
    size_t i = 0;
    bool neg = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) neg = t[i++] == '-';
    uint32_t value = 0;
    if (i < t.size() && t[i] == '$') {
        ++i;
        if (i == t.size()) return false;
        int significant = 0;
        for (; i < t.size(); ++i) {
            uint32_t d;
            if (!IsHexDigit(t[i], &d)) return false;
            // Leading zeros are free: $00000000FF has two significant digits and gives 255, while
            // $FFFFFFFF fills all 32 bits and gives -1.
            if (significant > 0 || d != 0) ++significant;
            if (significant > 8) return false;
            value = value * 16 + d;
        }
    } else if (!Decimal(t, i, 2147483647u, &value)) {
        return false;
    }
    // Negated as unsigned, where wrapping is defined: -$FFFFFFFF gives 1.
    if (neg) value = 0u - value;
    *out = static_cast<int32_t>(value);
    return true;
}

static bool ConvertOs2(std::string_view t, NumberWidth w, int32_t* out) {
    size_t i = 0;
    bool neg = false;
    if (w == NumberWidth::Bits32 && i < t.size() && (t[i] == '+' || t[i] == '-')) neg = t[i++] == '-';
    // The larger negative limit admits -2147483648, which the DOS grammar refuses in decimal. A
    // 16-bit number takes no sign.
    const uint64_t limit = w == NumberWidth::Bits16 ? 65535u : (neg ? 2147483648u : 2147483647u);
    uint32_t value = 0;
    if (!Decimal(t, i, limit, &value)) return false;
    if (neg) value = 0u - value;
    *out = static_cast<int32_t>(value);
    return true;
}

bool ConvertNumber(std::string_view token, NumberWidth w, int32_t* out) {
    *out = 0;
    // The DOS reading ignores the width and looks at no more than the token's first 32 characters.
    if (ActiveProfile().numbers == NumberReading::Dos) return ConvertDos(token.substr(0, 32), out);
    return ConvertOs2(token, w, out);
}

const SeparatorTable& NumberSeparators(NumberReading reading) {
    struct Table {
        SeparatorTable is;
    };
    static constexpr Table kDos = [] {
        Table t{};
        // Control characters separate tokens here as well as the blank.
        for (int c = 0; c <= 32; ++c) t.is[c] = true;
        return t;
    }();
    static constexpr Table kOs2 = [] {
        Table t{};
        for (const char c : {' ', '\t', '\r', '\n'}) t.is[static_cast<uint8_t>(c)] = true;
        return t;
    }();
    return reading == NumberReading::Dos ? kDos.is : kOs2.is;
}

}  // namespace ds
