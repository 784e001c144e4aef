/*
 * Writes JSON text through the writer's small buffer into the caller's string. BeforeValue puts
 * the comma and line break that a key or array element needs, AfterKey lets the next value follow
 * its key directly, and Open and Close keep the depth and the empty flag that these rest on.
 */
#include "datatool/json_writer.h"

#include <array>
#include <charconv>

#include "datatool/hex.h"

namespace ds::datatool {

void JsonWriter::NewLine(int depth) {
    if (indent_ < 0) return;
    Put('\n');
    for (int i = 0; i < indent_ * depth; ++i) Put(' ');
}

void JsonWriter::Open(char c) {
    BeforeValue();
    Put(c);
    ++depth_;
    empty_ = true;
}

void JsonWriter::Close(char c) {
    --depth_;
    if (!empty_) NewLine(depth_);
    Put(c);
    // What was just closed is itself a member of the object or array around it, so the next member
    // there needs a comma.
    empty_ = false;
}

JsonKey::JsonKey(std::string_view name) {
    {
        // The inner block ends the writer, whose destructor flushes into quoted_; until then its
        // size is not final.
        JsonWriter w(quoted_);
        w.Value(name);
    }
    if (quoted_.size() <= kShort) quoted_.copy(short_, quoted_.size());
}

void JsonWriter::Key(std::string_view name) {
    BeforeValue();
    String(name);
    AfterKey();
}



void JsonWriter::Value(std::string_view s) {
    BeforeValue();
    String(s);
}

void JsonWriter::String(std::string_view s) {
    static constexpr auto kEscaped = [] {
        std::array<bool, 256> e{};
        for (int c = 0; c < 0x20; ++c) e[static_cast<size_t>(c)] = true;
        e['"'] = e['\\'] = true;
        return e;
    }();
    // Nearly every text needs no escape and fits: straight in.
    bool escape = false;
    for (char c : s) escape |= kEscaped[static_cast<uint8_t>(c)];
    if (!escape && s.size() + 2 <= sizeof buf_ - at_) {
        char* to = buf_ + at_;
        *to++ = '"';
        for (char c : s) *to++ = c;
        *to++ = '"';
        at_ = static_cast<size_t>(to - buf_);
        return;
    }
    Put('"');
    size_t plain = 0;  // bytes not yet put, that need no escape
    for (size_t i = 0; i < s.size(); ++i) {
        auto b = static_cast<uint8_t>(s[i]);
        if (b >= 0x20 && b != '"' && b != '\\') continue;
        // The plain run goes out in one piece before its escape: for a"b first a, then the escaped
        // quote, and b after the loop.
        Put(s.substr(plain, i - plain));
        plain = i + 1;
        Put('\\');
        switch (b) {
        case '"': Put('"'); break;
        case '\\': Put('\\'); break;
        case '\b': Put('b'); break;
        case '\f': Put('f'); break;
        case '\n': Put('n'); break;
        case '\r': Put('r'); break;
        case '\t': Put('t'); break;
        default: {
            char u[6] = {'u', '0', '0'};
            PutHex(u + 3, &b, 1);
            Put(std::string_view(u, 5));
        }
        }
    }
    Put(s.substr(plain));
    Put('"');
}


}  // namespace ds::datatool
