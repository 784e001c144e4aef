// JSON as daystats-data writes it, for every subcommand: the exported days,
// check's findings and the summary. The texts are UTF-8 already (code page
// 437 converted); the numbers are whole. Written through a small buffer of
// its own into a string the caller flushes: an export writes some forty
// members a day.
#pragma once
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace ds::datatool {

// A key written over and over, its text quoted once; a short one is copied
// whole in one move.
class JsonKey {
  public:
    explicit JsonKey(std::string_view name);

  private:
    friend class JsonWriter;
    static constexpr size_t kShort = 32;
    std::string quoted_;
    char short_[kShort] = {};  // quoted_, when it fits
};

class JsonWriter {
  public:
    // indent < 0: all on one line; else each member on a line of its own,
    // indented by that many spaces a level.
    explicit JsonWriter(std::string& out, int indent = -1) : out_(out), indent_(indent) {}
    JsonWriter(const JsonWriter&) = delete;
    JsonWriter& operator=(const JsonWriter&) = delete;
    ~JsonWriter() { Flush(); }

    void BeginObject() { Open('{'); }
    void EndObject() { Close('}'); }
    void BeginArray() { Open('['); }
    void EndArray() { Close(']'); }
    void Key(std::string_view name);
    void Key(const JsonKey& key) {
        BeforeValue();
        if (key.quoted_.size() <= JsonKey::kShort && sizeof buf_ - at_ >= JsonKey::kShort) {
            std::memcpy(buf_ + at_, key.short_, JsonKey::kShort);
            at_ += key.quoted_.size();
        } else {
            Put(key.quoted_);
        }
        AfterKey();
    }
    void Value(std::string_view utf8);
    void Value(const char* utf8) { Value(std::string_view(utf8)); }
    void Value(int64_t v) { Number(v); }
    void Value(uint64_t v) { Number(v); }
    void Value(int v) { Value(static_cast<int64_t>(v)); }
    void Value(unsigned v) { Value(static_cast<uint64_t>(v)); }

    // Key and value.
    template <typename K, typename T>
    void Member(const K& name, const T& v) {
        Key(name);
        Value(v);
    }

    // What is written so far, into the string.
    void Flush() {
        out_.append(buf_, at_);
        at_ = 0;
    }

  private:
    static constexpr size_t kDigits = 24;  // of any 64-bit number, a sign included
    template <typename T>
    void Number(T v) {
        BeforeValue();
        if (sizeof buf_ - at_ < kDigits) Flush();
        at_ = static_cast<size_t>(std::to_chars(buf_ + at_, buf_ + at_ + kDigits, v).ptr - buf_);
    }
    void Open(char c);
    void Close(char c);
    void BeforeValue() {
        if (afterKey_) {
            afterKey_ = false;
            return;
        }
        if (depth_ == 0) return;
        if (!empty_) Put(',');
        empty_ = false;
        if (indent_ >= 0) NewLine(depth_);
    }
    void AfterKey() {
        Put(':');
        if (indent_ >= 0) Put(' ');
        afterKey_ = true;
    }
    void String(std::string_view s);
    void NewLine(int depth);
    void Put(char c) {
        if (at_ == sizeof buf_) Flush();
        buf_[at_++] = c;
    }
    void Put(std::string_view s) {
        if (s.size() > sizeof buf_ - at_) {
            Flush();
            if (s.size() > sizeof buf_) return (void)out_.append(s);
        }
        std::memcpy(buf_ + at_, s.data(), s.size());
        at_ += s.size();
    }

    std::string& out_;
    int indent_;
    int depth_ = 0;
    bool empty_ = true;  // the open object or array has no member yet
    bool afterKey_ = false;
    char buf_[2048];
    size_t at_ = 0;
};

// An array of compact values, one on each line: "[", then "\n" or ",\n"
// before each, and "\n]\n" after them ("]\n" after none).
class JsonLines {
  public:
    void Start(std::string& out) { out += '['; }
    // Before each value.
    void Next(std::string& out) { out += count_++ == 0 ? "\n" : ",\n"; }
    void End(std::string& out) const { out += count_ == 0 ? "]\n" : "\n]\n"; }
    uint64_t count() const { return count_; }

  private:
    uint64_t count_ = 0;
};

}  // namespace ds::datatool
