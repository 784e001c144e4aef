#include "datatool/json_writer.h"

#include <charconv>

#include "datatool/hex.h"

namespace ds::datatool {

void JsonWriter::NewLine(int depth) {
    if (indent_ < 0) return;
    out_ += '\n';
    out_.append(static_cast<size_t>(indent_ * depth), ' ');
}

void JsonWriter::BeforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (depth_ == 0) return;
    if (!empty_) out_ += ',';
    empty_ = false;
    NewLine(depth_);
}

void JsonWriter::Open(char c) {
    BeforeValue();
    out_ += c;
    ++depth_;
    empty_ = true;
}

void JsonWriter::Close(char c) {
    --depth_;
    if (!empty_) NewLine(depth_);
    out_ += c;
    empty_ = false;
}

void JsonWriter::Key(std::string_view name) {
    BeforeValue();
    String(name);
    out_ += indent_ < 0 ? ":" : ": ";
    afterKey_ = true;
}

void JsonWriter::Value(std::string_view s) {
    BeforeValue();
    String(s);
}

void JsonWriter::String(std::string_view s) {
    out_ += '"';
    size_t plain = 0;  // bytes not yet appended, that need no escape
    for (size_t i = 0; i < s.size(); ++i) {
        auto b = static_cast<uint8_t>(s[i]);
        if (b >= 0x20 && b != '"' && b != '\\') continue;
        out_.append(s.substr(plain, i - plain));
        plain = i + 1;
        out_ += '\\';
        switch (b) {
        case '"': out_ += '"'; break;
        case '\\': out_ += '\\'; break;
        case '\b': out_ += 'b'; break;
        case '\f': out_ += 'f'; break;
        case '\n': out_ += 'n'; break;
        case '\r': out_ += 'r'; break;
        case '\t': out_ += 't'; break;
        default: {
            char u[6] = {'u', '0', '0'};
            PutHex(u + 3, &b, 1);
            out_.append(u, 5);
        }
        }
    }
    out_.append(s.substr(plain));
    out_ += '"';
}

void JsonWriter::Value(int64_t v) {
    BeforeValue();
    char b[24];
    out_.append(b, std::to_chars(b, b + sizeof b, v).ptr);
}

void JsonWriter::Value(uint64_t v) {
    BeforeValue();
    char b[24];
    out_.append(b, std::to_chars(b, b + sizeof b, v).ptr);
}

}  // namespace ds::datatool
