// A text of at most 255 single-byte characters, held in place like the
// board's own length-prefixed strings: joining past 255 cuts, nothing allocates.
#pragma once
#include <cstdint>
#include <cstring>
#include <string_view>

namespace ds {

struct ShortString {
    uint8_t len = 0;
    char ch[255] = {};

    ShortString() = default;
    // Not explicit: texts convert freely, as the language's strings do.
    ShortString(std::string_view s) { Assign(s); }
    ShortString(const char* s) { Assign(s); }

    void Assign(std::string_view s) {
        len = static_cast<uint8_t>(s.size() > 255 ? 255 : s.size());
        std::memcpy(ch, s.data(), len);
    }
    void Append(std::string_view s) {
        size_t room = 255u - len;
        size_t n = s.size() < room ? s.size() : room;
        std::memcpy(ch + len, s.data(), n);
        len = static_cast<uint8_t>(len + n);
    }
    void Append(char c) {
        if (len < 255) ch[len++] = c;
    }
    std::string_view View() const { return {ch, len}; }
    // For the host's file and process calls, which want a terminated string.
    void CopyTo(char (&out)[256]) const {
        std::memcpy(out, ch, len);
        out[len] = 0;
    }
    bool operator==(const ShortString& o) const { return View() == o.View(); }
};

}  // namespace ds
