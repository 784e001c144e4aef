// Number reading in both profiles: the token conversion on arbitrary bytes,
// and ReadNumber over lines typed from arbitrary key bytes. The expected
// outcome is worked out from the token's text alone: its shape, and its
// magnitude compared as a digit string, never by the converter's arithmetic.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "hosts/script/script_host.h"
#include "runtime/console.h"
#include "runtime/host.h"
#include "runtime/io.h"
#include "runtime/profile.h"

namespace {

using namespace ds;

template <class Pred>
bool AllOf(std::string_view s, Pred pred) {
    for (char c : s)
        if (!pred(c)) return false;
    return true;
}
bool Dec(char c) { return c >= '0' && c <= '9'; }
bool Hex(char c) { return Dec(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
bool DosChar(char c) { return Hex(c) || c == '+' || c == '-' || c == '$'; }

std::string_view StripZeros(std::string_view digits) {
    size_t i = 0;
    while (i + 1 < digits.size() && digits[i] == '0') ++i;
    return digits.substr(i);
}

// A digit string (no leading zeros) no greater than `max`.
bool AtMost(std::string_view v, std::string_view max) {
    return v.size() < max.size() || (v.size() == max.size() && v <= max);
}

struct Expect {
    bool ok;
    bool neg;
    bool hex;
    std::string_view digits;  // the magnitude, no leading zeros, hex digits in either case
};

Expect ExpectFor(std::string_view t, const Profile& p, NumberWidth w) {
    Expect e{false, false, false, {}};
    if (p.numbers == NumberReading::Dos) {
        t = t.substr(0, 32);
        if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
            e.neg = t[0] == '-';
            t.remove_prefix(1);
        }
        if (!t.empty() && t[0] == '$') {
            e.hex = true;
            t.remove_prefix(1);
            if (t.empty() || !AllOf(t, Hex)) return e;
            e.digits = StripZeros(t);
            e.ok = e.digits.size() <= 8;
            return e;
        }
        if (t.empty() || !AllOf(t, Dec)) return e;
        e.digits = StripZeros(t);
        e.ok = AtMost(e.digits, "2147483647");
        return e;
    }
    if (w == NumberWidth::Bits32 && !t.empty() && (t[0] == '+' || t[0] == '-')) {
        e.neg = t[0] == '-';
        t.remove_prefix(1);
    }
    if (t.empty() || !AllOf(t, Dec)) return e;
    e.digits = StripZeros(t);
    if (w == NumberWidth::Bits16)
        e.ok = AtMost(e.digits, "65535");
    else
        e.ok = AtMost(e.digits, e.neg ? "2147483648" : "2147483647");
    return e;
}

// The value printed back must give the token's own digits.
void CheckValue(const Expect& e, int32_t v) {
    char buf[32];
    auto u = static_cast<uint32_t>(v);
    if (e.neg) u = 0u - u;
    const char* end = std::to_chars(buf, buf + sizeof buf, u, e.hex ? 16 : 10).ptr;  // hex in small letters
    FUZZ_CHECK(static_cast<size_t>(end - buf) == e.digits.size());
    for (size_t i = 0; i < e.digits.size(); ++i) FUZZ_CHECK((e.digits[i] | 0x20) == buf[i]);
}

void CheckConvert(std::string_view token, const Profile& p, NumberWidth w) {
    SelectProfile(p);
    int32_t v = 12345;
    bool ok = ConvertNumber(token, w, &v);
    Expect e = ExpectFor(token, p, w);
    FUZZ_CHECK(ok == e.ok);
    if (!ok) {
        FUZZ_CHECK(v == 0);
        return;
    }
    std::string_view used = p.numbers == NumberReading::Dos ? token.substr(0, 32) : token;
    if (p.numbers == NumberReading::Dos) FUZZ_CHECK(AllOf(used, DosChar));
    if (p.numbers == NumberReading::Os2) FUZZ_CHECK(used.find('$') == std::string_view::npos);
    if (p.numbers == NumberReading::Os2 && w == NumberWidth::Bits16) FUZZ_CHECK(v >= 0 && v <= 65535);
    CheckValue(e, v);
}

// The tokens of the lines the keys type, as the line input is meant to take
// them: printable keys join (up to the profile's limit), Backspace drops
// one, Esc all, an extended key (0 and its scan code) and other control keys
// do nothing. `ctrlCAt`: the line during which an OS/2 Ctrl-C ends the run,
// or -1. The tokens are views of `text`.
struct Typed {
    std::string text;
    std::vector<std::string_view> tokens;
    int ctrlCAt = -1;
};

void TypeKeys(std::string_view keys, const Profile& p, Typed* t) {
    t->text.clear();
    t->text.reserve(keys.size());  // never more: the views stay valid
    t->tokens.clear();
    t->ctrlCAt = -1;
    char cur[256];
    size_t n = 0;
    int lines = 0;
    auto endLine = [&] {
        const size_t at = t->text.size();
        t->text.append(cur, n);
        // The line holds printable keys only: its blanks are spaces.
        const std::string_view l(t->text.data() + at, n);
        for (size_t i = 0; i < l.size();) {
            if (l[i] == ' ') {
                ++i;
                continue;
            }
            const size_t e = std::min(l.find(' ', i), l.size());
            t->tokens.push_back(l.substr(i, e - i));
            i = e;
        }
        ++lines;
        n = 0;
    };
    const size_t cap = std::min(static_cast<size_t>(p.lineMax), sizeof cur);
    static constexpr auto kPrintable = [] {
        std::array<bool, 256> table{};
        for (int c = 32; c < 256; ++c) table[c] = c != 127;
        return table;
    }();
    const auto* k = reinterpret_cast<const uint8_t*>(keys.data());
    const size_t size = keys.size();
    for (size_t i = 0; i < size; ++i) {
        // Most keys are printable: a run of them joins the line, up to its limit.
        const size_t from = i;
        while (i < size && kPrintable[k[i]]) ++i;
        const size_t take = std::min(i - from, cap - n);
        std::memcpy(cur + n, k + from, take);
        n += take;
        if (i == size) break;
        if (k[i] == 0) {
            ++i;
            continue;
        }
        if (k[i] == 3 && !p.ctrlCIsKey) {
            t->ctrlCAt = lines;
            return;
        }
        if (k[i] == 13) {
            endLine();
        } else if (k[i] == 8) {
            if (n > 0) --n;
        } else if (k[i] == 27) {
            n = 0;
        }
    }
}

// The lines typed, read as numbers. ReadNumber hands the width to the
// conversion alone, so one typing serves both: the tokens are read in the two
// widths by turns, `first` first, and each is also converted in the other.
void CheckReadNumber(std::string_view keys, const Profile& p, NumberWidth first, const Typed& typed) {
    const std::vector<std::string_view>& tokens = typed.tokens;
    const int ctrlCAt = typed.ctrlCAt;

    static ScriptHost host;  // its key buffer kept from one input to the next
    SelectProfile(p);
    InstallHost(&host);
    fuzz::FreshConsole();
    IOResult();
    host.SetKeys(keys);
    const NumberWidth other = first == NumberWidth::Bits16 ? NumberWidth::Bits32 : NumberWidth::Bits16;
    size_t got = 0;
    const RunEnd end = host.RunUntilEnd([&] {
        for (;;) {
            const NumberWidth w = got % 2 == 0 ? first : other;
            int32_t v = ReadNumber(w);
            int code = IOResult();
            fuzz::CheckScreenSane(Screen());
            FUZZ_CHECK(got < tokens.size());
            Expect e = ExpectFor(tokens[got], p, w);
            FUZZ_CHECK((code == 0) == e.ok);
            if (e.ok)
                CheckValue(e, v);
            else
                FUZZ_CHECK(code == kErrBadNumber && v == 0);
            CheckConvert(tokens[got], p, w == first ? other : first);
            ++got;
        }
    });
    const int exitStatus = end == RunEnd::Exited ? host.exit().status : -1;
    fuzz::CheckScreenSane(Screen());
    FUZZ_CHECK(got == tokens.size());
    FUZZ_CHECK(exitStatus == (ctrlCAt >= 0 ? kErrCtrlC : -1));
    IOResult();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    static Typed typed;  // its buffers kept from one input to the next
    for (const Profile* p : {&kDosProfile, &kOs2Profile}) {
        TypeKeys(in, *p, &typed);
        for (NumberWidth w : {NumberWidth::Bits16, NumberWidth::Bits32}) CheckConvert(in, *p, w);
        CheckReadNumber(in, *p, p == &kDosProfile ? NumberWidth::Bits16 : NumberWidth::Bits32, typed);
    }
    return 0;
}
