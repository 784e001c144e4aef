#include "datatool/rows_in.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <string_view>

#include "datatool/columns.h"
#include "datatool/hex.h"
#include "datatool/text.h"
#include "runtime/cp437.h"

namespace ds::datatool {

namespace {

// The input's bytes from where a row or object began to as far as has been
// read. Offsets are the input's own, from 0.
class Buffer {
  public:
    static constexpr size_t kBlock = 1 << 16;
    static constexpr size_t kLongest = 1 << 20;  // a row or an object; an export's are below 1 kB

    explicit Buffer(TextSource& in) : in_(in), buf_(new char[kBlock + 1]), capacity_(kBlock) {
        while (size_ < 3 && Read()) {
        }
        // A byte-order mark is no part of the text; columns count after it.
        if (std::string_view(buf_.get(), size_).substr(0, 3) == "\xEF\xBB\xBF") start_ = 3;
    }

    // A line feed follows the last byte read, so that a scan for the end of
    // a cell needs no other bound.
    const char* data() const { return buf_.get(); }
    size_t size() const { return size_; }
    uint64_t base() const { return base_; }
    size_t start() const { return start_; }  // where the text begins, past a byte-order mark
    bool ended() const { return ended_; }
    bool failed() const { return failed_; }
    bool full() const { return full_; }  // more was needed than kLongest holds

    // Reads on, keeping the bytes from index `keep` (moved to the front);
    // `lineStart` is the offset of the line that `keep` is on. False when no
    // byte came: the end, a failure, or a buffer full from `keep` on.
    bool Fill(size_t keep, uint64_t lineStart) {
        if (ended_) return false;
        if (lineStart < base_ + keep) {
            bool here = lineStart >= base_;
            lineChars_ = (here ? 0 : lineChars_) + Characters(here ? static_cast<size_t>(lineStart - base_) : 0, keep);
        }
        std::memmove(buf_.get(), buf_.get() + keep, size_ - keep);
        size_ -= keep;
        base_ += keep;
        buf_[size_] = '\n';
        if (size_ == capacity_) {
            if (capacity_ == kLongest) {
                full_ = true;
                return false;
            }
            auto bigger = std::make_unique<char[]>(capacity_ * 2 + 1);
            std::memcpy(bigger.get(), buf_.get(), size_);
            buf_ = std::move(bigger);
            capacity_ *= 2;
        }
        return Read();
    }

    // The column, in characters from 1, of the byte at `offset` on the line
    // that starts at `lineStart`: that line begins in the buffer, or it is
    // the line the last Fill() kept from.
    size_t Column(uint64_t lineStart, uint64_t offset) const {
        auto at = static_cast<size_t>(offset - base_);
        if (lineStart >= base_) return 1 + Characters(static_cast<size_t>(lineStart - base_), at);
        return 1 + lineChars_ + Characters(0, at);
    }

  private:
    bool Read() {
        size_t got = 0;
        if (!in_.Read(buf_.get() + size_, capacity_ - size_, &got)) {
            failed_ = ended_ = true;
            buf_[size_] = '\n';
            return false;
        }
        if (got == 0) ended_ = true;
        size_ += got;
        buf_[size_] = '\n';
        return got > 0;
    }
    size_t Characters(size_t from, size_t to) const {
        size_t n = 0;
        for (size_t i = from; i < to && i < size_; ++i) n += (static_cast<uint8_t>(buf_[i]) & 0xC0) != 0x80;
        return n;
    }

    TextSource& in_;
    std::unique_ptr<char[]> buf_;
    size_t capacity_, size_ = 0, start_ = 0;
    uint64_t base_ = 0;
    size_t lineChars_ = 0;  // characters of the line at base_ before it
    bool ended_ = false, failed_ = false, full_ = false;
};

// Where a cell or value begins: its line and the offsets of that line's
// start and of the place.
struct Pos {
    uint32_t line;
    uint64_t lineStart;
    uint64_t offset;
};

class Messages {
  public:
    // `b` null: rows without lines, a table's, said where with Where() instead.
    Messages(const Buffer* b, const std::string& name, DaySink& sink) : buf_(b), name_(name), sink_(sink) {}
    void Where(std::string where) { where_ = std::move(where); }
    void Add(const Pos& p, const std::string& what) {
        ++count_;
        if (buf_ == nullptr) return sink_.Error(name_ + ": " + where_ + ": " + what);
        sink_.Error(name_ + ":" + std::to_string(p.line) + ":" + std::to_string(buf_->Column(p.lineStart, p.offset)) +
                    ": " + what);
    }
    uint64_t count() const { return count_; }

  private:
    const Buffer* buf_;
    std::string where_;
    const std::string& name_;
    DaySink& sink_;
    uint64_t count_ = 0;
};

// A cell in a message, in quotes, cut after 40 bytes; control bytes and the
// backslash escaped, so that the message stays one line, whole.
std::string Quoted(std::string_view s) {
    size_t n = s.size();
    if (n > 40) {
        n = 40;
        while (n > 0 && (static_cast<uint8_t>(s[n]) & 0xC0) == 0x80) --n;  // not inside a character
    }
    std::string q = "\"";
    for (char c : s.substr(0, n)) {
        auto b = static_cast<uint8_t>(c);
        switch (c) {
        case '\0': q += "\\0"; break;
        case '\t': q += "\\t"; break;
        case '\n': q += "\\n"; break;
        case '\r': q += "\\r"; break;
        case '\\': q += "\\\\"; break;
        default:
            if (b < 0x20 || b == 0x7F) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02x", b);
                q += hex;
            } else {
                q += c;
            }
        }
    }
    q += n < s.size() ? "...\"" : "\"";
    return q;
}

// A cell of exactly 2 * n hex digits.
bool HexCell(std::string_view s, uint8_t* out, size_t n) { return s.size() == 2 * n && ParseHex(s.data(), out, n); }

// What a JSON value was, or a CSV cell, which may be text or a number.
enum class ValueType { Cell, Text, Number, Other };

// One day being put together from its cells. What is wrong with a cell is
// said at once, or, where the caller asks, held until the row is known to
// have as many cells as the header.
class DayBuilder {
  public:
    DayBuilder(Messages& m, bool holdMessages) : msg_(m), hold_(holdMessages) {}

    void Begin() {
        std::memset(&r_, 0, sizeof r_);
        haveRaw_ = false;
        dateBytes_.clear();
        held_.clear();
        ok_ = true;
    }

    // Counters are nearly every cell: their good case is inline, the rest
    // out of line.
    void Cell(const Column& c, std::string_view v, ValueType type, const Pos& p) {
        if (c.kind == ColumnKind::Word || c.kind == ColumnKind::Long) {
            int64_t x = 0;
            if ((type == ValueType::Cell || type == ValueType::Number) && Whole(v, &x) &&
                (c.kind == ColumnKind::Word ? x >= 0 && x <= 65535 : x >= INT32_MIN && x <= INT32_MAX)) {
                SetField(r_, c.field, static_cast<int32_t>(x));
                return;
            }
        }
        OtherCell(c, v, type, p);
    }

    // False when a cell was bad (said now); the day is then not kept.
    bool End(HistoryRecord* out) {
        for (const auto& [p, what] : held_) msg_.Add(p, what);
        if (!ok_) return false;
        if (haveRaw_) {
            std::memcpy(&r_, raw_, 9);
            if (DateText(r_).View() != std::string_view(dateBytes_)) {
                msg_.Add(datePos_, "date: does not match the date in date_raw_hex (" +
                                       Cp437AsUtf8(DateText(r_).View()) + ")");
                return false;
            }
        } else {
            r_.DateLen = static_cast<uint8_t>(dateBytes_.size());
            std::memcpy(r_.DateChars, dateBytes_.data(), dateBytes_.size());
        }
        *out = r_;
        return true;
    }

  private:
    // Digits only, with no sign but a leading minus, no blanks, no fraction;
    // more than 11 digits are more than any range holds.
    static bool Whole(std::string_view v, int64_t* out) {
        bool neg = !v.empty() && v[0] == '-';
        std::string_view digits = neg ? v.substr(1) : v;
        if (digits.empty() || digits.size() > 11) return false;
        int64_t x = 0;
        for (char ch : digits) {
            auto d = static_cast<unsigned>(ch - '0');
            if (d > 9) return false;
            x = x * 10 + d;
        }
        *out = neg ? -x : x;
        return true;
    }

    [[gnu::noinline]] void OtherCell(const Column& c, std::string_view v, ValueType type, const Pos& p) {
        if (c.ignoredOnImport) return;
        bool wantsNumber = c.kind == ColumnKind::Word || c.kind == ColumnKind::Long;
        if (type != ValueType::Cell && wantsNumber && type != ValueType::Number) return Fail(c, p, "not a number");
        if (type != ValueType::Cell && !wantsNumber && type != ValueType::Text) return Fail(c, p, "not a string");
        switch (c.kind) {
        case ColumnKind::Index:
        case ColumnKind::IsoDate: return;
        case ColumnKind::Word:
        case ColumnKind::Long: {
            std::string_view digits = !v.empty() && v[0] == '-' ? v.substr(1) : v;
            bool allDigits = !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
            if (!allDigits) return Fail(c, p, v.empty() ? "empty, a number is needed" : Quoted(v) + " is not a whole number");
            return Fail(c, p, std::string(v) + (c.kind == ColumnKind::Word ? " is out of range 0 to 65535"
                                                                          : " is out of range -2147483648 to 2147483647"));
        }
        case ColumnKind::Date: {
            size_t at = 0;
            TextError e = Utf8ToCp437(v, dateBytes_, &at);
            if (e == TextError::NotUtf8) return Fail(c, p, "not UTF-8 at byte " + std::to_string(at + 1));
            if (e == TextError::NotCp437)
                return Fail(c, p, "character " + std::to_string(at + 1) + " of " + Quoted(v) + " is not in code page 437");
            if (dateBytes_.size() > 8) return Fail(c, p, Quoted(v) + " is longer than 8 characters");
            datePos_ = p;
            return;
        }
        case ColumnKind::TailHex:
            if (!HexCell(v, r_.TailBytes, sizeof r_.TailBytes))
                return Fail(c, p, "32 hex digits are needed, not " + Quoted(v));
            return;
        case ColumnKind::DateRawHex:
            if (v.empty()) return;
            if (!HexCell(v, raw_, sizeof raw_)) return Fail(c, p, "18 hex digits or nothing are needed, not " + Quoted(v));
            haveRaw_ = true;
            return;
        }
    }
  public:
    void Fail(const Column& c, const Pos& p, const std::string& what) {
        ok_ = false;
        if (hold_)
            held_.emplace_back(p, std::string(c.name) + ": " + what);
        else
            msg_.Add(p, std::string(c.name) + ": " + what);
    }

  private:
    Messages& msg_;
    bool hold_;
    std::vector<std::pair<Pos, std::string>> held_;
    HistoryRecord r_{};
    uint8_t raw_[9]{};
    bool haveRaw_ = false, ok_ = true;
    std::string dateBytes_;
    Pos datePos_{};
};

// Which columns an input names, checked against the table: each once, the
// required ones all there. Hidden ones that are absent are zero-filled.
bool CheckPresent(const std::vector<bool>& present, Messages& msg, const Pos& where,
                  std::vector<std::string>* zeroFilled) {
    bool ok = true;
    auto cols = Columns();
    for (size_t i = 0; i < cols.size(); ++i) {
        if (present[i] || cols[i].ignoredOnImport) continue;
        if (cols[i].hidden) {
            if (zeroFilled) zeroFilled->push_back(std::string(cols[i].name));
        } else {
            msg.Add(where, "the column " + std::string(cols[i].name) + " is missing");
            ok = false;
        }
    }
    return ok;
}

// The columns a header names, each found in the table under its own name
// (the key under `keyName`), each once, the required ones all there: per
// place, the column. False when anything is wrong (said).
bool ReadHeader(const std::vector<std::string_view>& names, const std::vector<Pos>& pos, const Pos& rowPos,
                std::string_view keyName, Messages& msg, std::vector<const Column*>* columns,
                std::vector<std::string>* zeroFilled) {
    auto cols = Columns();
    std::vector<bool> present(cols.size(), false);
    bool ok = true;
    int key = 0;
    while (cols[static_cast<size_t>(key)].kind != ColumnKind::Index) ++key;
    for (size_t k = 0; k < names.size(); ++k) {
        int c = names[k] == keyName ? key : FindColumn(names[k]);
        if (c == key && names[k] != keyName) c = -1;
        if (c < 0) {
            msg.Add(pos[k], "unknown column " + Quoted(names[k]));
            ok = false;
        } else if (present[static_cast<size_t>(c)]) {
            msg.Add(pos[k], "the column " + std::string(names[k]) + " comes twice");
            ok = false;
        } else {
            present[static_cast<size_t>(c)] = true;
        }
        columns->push_back(c < 0 ? nullptr : &cols[static_cast<size_t>(c)]);
    }
    return CheckPresent(present, msg, rowPos, zeroFilled) && ok;
}

// ---- CSV ----

class CsvReader {
  public:
    CsvReader(Buffer& b, Messages& msg) : b_(b), msg_(msg), i_(b.start()), lineStart_(b.start()) {}

    // The separator is the one the header row uses; a file that begins
    // with '[' is JSON. False when it is.
    bool Begin() {
        for (size_t k = i_;; ++k) {
            if (k >= b_.size()) {
                size_t before = i_;
                if (!Fill()) break;
                k -= before - i_;
            }
            char c = b_.data()[k];
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
            if (c == '[') {
                msg_.Add(Here(), "this looks like JSON: use --format json");
                return false;
            }
            break;
        }
        if (!Whole()) return false;
        for (size_t k = i_; k < b_.size() && b_.data()[k] != '\n' && b_.data()[k] != '\r'; ++k) {
            if (b_.data()[k] == ';') {
                sep_ = ';';
                break;
            }
            if (b_.data()[k] == ',') break;
        }
        for (char c : {sep_, '\n', '\r', '"'}) special_[static_cast<uint8_t>(c)] = true;
        return true;
    }

    // Past empty lines to the next row, made whole in the buffer; false at
    // the end of the input, or after a row too long to hold (reported).
    bool BeginRow(Pos* rowPos) {
        scratch_.clear();
        // A CR at the end of what is read may have its LF still to come.
        for (;;) {
            while (i_ < b_.size() && (b_.data()[i_] == '\n' || b_.data()[i_] == '\r') &&
                   (b_.data()[i_] == '\n' || i_ + 1 < b_.size() || b_.ended()))
                NewLine();
            if (i_ < b_.size() && b_.data()[i_] != '\r') break;
            if (!Fill() && i_ >= b_.size()) return false;
        }
        if (!Whole()) return false;
        *rowPos = Here();
        return true;
    }

    // How a row ended: at its line end, or malformed (reported, skipped to
    // its end).
    enum class After { End, Bad };

    // The cells of the row begun, each to onCell(cell, where it begins) as
    // it is read. Unquoted cells, nearly all, are read in locals: a store
    // through a char pointer could be to any member.
    template <typename OnCell>
    After Row(OnCell&& onCell) {
        const char* d = b_.data();
        const size_t n = b_.size();
        const uint64_t base = b_.base();
        const bool* special = special_;
        const char sep = sep_;
        size_t i = i_;
        for (;;) {
            const Pos at{line_, lineStart_, base + i};
            std::string_view cell;
            if (i < n && d[i] == '"') {
                i_ = i;
                if (!QuotedCell(&cell, at)) return After::Bad;
                i = i_;
            } else {
                const size_t b = i;
                while (!special[static_cast<uint8_t>(d[i])]) ++i;
                if (i < n && d[i] == '"') {
                    i_ = i;
                    msg_.Add(Here(), "a quote inside a cell that does not begin with one");
                    SkipLine();
                    return After::Bad;
                }
                cell = std::string_view(d + b, i - b);
            }
            onCell(cell, at);
            if (i < n && d[i] == sep) {
                ++i;
                continue;
            }
            i_ = i;
            if (i_ < n) NewLine();
            return After::End;
        }
    }

    Pos Here() const { return {line_, lineStart_, b_.base() + i_}; }

  private:
    // The quoted cell at i_, unescaped, to what follows it; false when it is
    // not closed or text follows its closing quote (reported, skipped).
    bool QuotedCell(std::string_view* cell, const Pos& at) {
        const std::string_view s(b_.data(), b_.size());
        ++i_;
        std::string& quoted = scratch_.emplace_back();
        for (;;) {
            if (i_ >= s.size()) {
                msg_.Add(at, "a quoted cell is not closed");
                return false;
            }
            char c = s[i_];
            if (c == '"') {
                if (i_ + 1 < s.size() && s[i_ + 1] == '"') {
                    quoted += '"';
                    i_ += 2;
                    continue;
                }
                ++i_;
                break;
            }
            if (c == '\n' || (c == '\r' && (i_ + 1 >= s.size() || s[i_ + 1] != '\n'))) {
                quoted += c;
                NewLine();
                continue;
            }
            if (c == '\r') {  // CR LF inside the cell
                quoted += "\r\n";
                NewLine();
                continue;
            }
            quoted += c;
            ++i_;
        }
        *cell = quoted;
        if (i_ < s.size() && s[i_] != sep_ && s[i_] != '\n' && s[i_] != '\r') {
            msg_.Add(Here(), "text after the closing quote of a cell");
            SkipLine();
            return false;
        }
        return true;
    }

    // Reads on, keeping what is from i_ on.
    bool Fill() {
        size_t keep = i_;
        uint64_t base = b_.base();
        bool more = b_.Fill(keep, lineStart_);
        i_ -= static_cast<size_t>(b_.base() - base);
        return more;
    }

    // Makes the row from i_ whole in the buffer: to its line end outside
    // quotes, and the byte after a CR, or to the end of the input. False,
    // reported, when it is longer than the buffer holds.
    bool Whole() {
        for (;;) {
            bool quoted = false;
            const char* d = b_.data();
            const size_t n = b_.size();
            // Most rows: a line feed ahead, and no quote or CR before it.
            if (const void* lf = std::memchr(d + i_, '\n', n - i_)) {
                size_t len = static_cast<size_t>(static_cast<const char*>(lf) - (d + i_));
                if (std::memchr(d + i_, '"', len) == nullptr && std::memchr(d + i_, '\r', len) == nullptr) return true;
            }
            for (size_t k = i_; k < n; ++k) {
                char c = d[k];
                if (c == '"') {
                    quoted = !quoted;
                } else if (!quoted && (c == '\n' || c == '\r')) {
                    if (c == '\n' || k + 1 < n) return true;
                    break;
                }
            }
            if (b_.ended()) return true;
            if (!Fill()) {
                if (b_.ended() && !b_.full()) return true;
                if (b_.full())
                    msg_.Add(Here(), "a row longer than " + std::to_string(Buffer::kLongest) +
                                         " bytes: is a quote not closed?");
                return false;
            }
        }
    }

    // Past one line end (LF, CR LF or CR) at i_.
    void NewLine() {
        const char* d = b_.data();
        if (d[i_] == '\r' && i_ + 1 < b_.size() && d[i_ + 1] == '\n') ++i_;
        ++i_;
        ++line_;
        lineStart_ = b_.base() + i_;
    }
    void SkipLine() {
        while (i_ < b_.size() && b_.data()[i_] != '\n' && b_.data()[i_] != '\r') ++i_;
        if (i_ < b_.size()) NewLine();
    }

    Buffer& b_;
    Messages& msg_;
    size_t i_;
    uint64_t lineStart_;
    uint32_t line_ = 1;
    char sep_ = ',';
    bool special_[256] = {};  // the bytes that end an unquoted cell
    // Quoted cells, unescaped; a deque keeps the views into them valid.
    struct Scratch {
        std::deque<std::string> items;
        size_t used = 0;
        void clear() { used = 0; }
        std::string& emplace_back() {
            // Strings are kept from row to row and only emptied, so their memory is used again.
            // Growing the deque doesn't move the strings already in it, which a vector would do,
            // breaking the views into short ones.
            if (used == items.size()) items.emplace_back();
            items[used].clear();
            return items[used++];
        }
    } scratch_;
};

void ReadCsv(Buffer& b, Messages& msg, DaySink& sink, DaysRead& out) {
    CsvReader csv(b, msg);
    if (!csv.Begin()) return;
    Pos rowPos{};
    if (!csv.BeginRow(&rowPos)) {
        if (!b.full()) msg.Add(csv.Here(), "no header row");
        return;
    }
    std::vector<std::string_view> names;
    std::vector<Pos> pos;
    if (csv.Row([&](std::string_view name, const Pos& at) {
            names.push_back(name);
            pos.push_back(at);
        }) == CsvReader::After::Bad)
        return;
    std::vector<const Column*> columns;  // per place in the header
    if (!ReadHeader(names, pos, rowPos, "index", msg, &columns, &out.zeroFilled)) return;

    // Each cell is checked as it is read; what is wrong with it is said once
    // the row has as many cells as the header.
    DayBuilder day(msg, true);
    HistoryRecord r;
    while (csv.BeginRow(&rowPos)) {
        day.Begin();
        size_t n = 0;
        Pos extra{};  // the first cell past the header's
        CsvReader::After after = csv.Row([&](std::string_view v, const Pos& at) {
            if (n < columns.size())
                day.Cell(*columns[n], v, ValueType::Cell, at);
            else if (n == columns.size())
                extra = at;
            ++n;
        });
        if (after == CsvReader::After::Bad) continue;
        if (n != columns.size()) {
            msg.Add(n > columns.size() ? extra : rowPos,
                    std::to_string(n) + " cells where the header has " + std::to_string(columns.size()));
            continue;
        }
        if (day.End(&r)) {
            ++out.days;
            sink.Day(r);
        }
    }
}

// ---- JSON ----

// A strict reader of the one shape an export has: an array of flat objects
// whose values are numbers or strings. It keeps lines and columns for the
// messages: nlohmann-json gives its value callbacks no position, and a
// whole-document parse would hold the whole input in memory.
class JsonReader {
  public:
    JsonReader(Buffer& b, Messages& msg)
        : b_(b), msg_(msg), i_(b.start()), keep_(i_), lineStart_(b.start()), keepLineStart_(lineStart_) {}

    bool Run(DaySink& sink, DaysRead& out) {
        Space();
        if (!Expect('[')) return false;
        auto cols = Columns();
        DayBuilder day(msg_, false);
        std::vector<bool> present(cols.size());
        std::string key, text;
        Space();
        if (Peek() == ']') {
            ++i_;
            return End();
        }
        for (;;) {
            Space();
            Keep();  // the object's positions stay readable until its end
            Pos objPos = Here();
            if (!Expect('{')) return false;
            std::fill(present.begin(), present.end(), false);
            day.Begin();
            bool objOk = true;
            Space();
            if (Peek() == '}') {
                ++i_;
            } else {
                for (;;) {
                    Space();
                    Pos keyPos = Here();
                    if (Peek() != '"') return Fail("a key in quotes is expected");
                    if (!String(key)) return false;
                    Space();
                    if (!Expect(':')) return false;
                    Space();
                    Pos valPos = Here();
                    ValueType type;
                    if (Peek() == '"') {
                        if (!String(text)) return false;
                        type = ValueType::Text;
                    } else if (Peek() == '-' || IsDigit(Peek())) {
                        if (!Number(text)) return false;
                        type = ValueType::Number;
                    } else if (!Literal(&type)) {
                        return false;
                    }
                    int c = FindColumn(key);
                    if (c < 0) {
                        msg_.Add(keyPos, "unknown key " + Quoted(key));
                        objOk = false;
                    } else if (present[static_cast<size_t>(c)]) {
                        msg_.Add(keyPos, "the key " + key + " comes twice");
                        objOk = false;
                    } else {
                        present[static_cast<size_t>(c)] = true;
                        day.Cell(cols[static_cast<size_t>(c)], text, type, valPos);
                    }
                    Space();
                    if (Peek() == ',') {
                        ++i_;
                        continue;
                    }
                    if (!Expect('}')) return false;
                    break;
                }
            }
            for (size_t k = 0; k < cols.size(); ++k)
                if (!present[k] && cols[k].hidden) missingHidden_ |= uint64_t{1} << k;
            if (!CheckPresent(present, msg_, objPos, nullptr)) objOk = false;
            HistoryRecord r;
            if (day.End(&r) && objOk) {
                ++out.days;
                sink.Day(r);
            }
            Keep();
            Space();
            if (Peek() == ',') {
                ++i_;
                continue;
            }
            if (!Expect(']')) return false;
            break;
        }
        for (size_t k = 0; k < cols.size(); ++k)
            if (missingHidden_ & (uint64_t{1} << k)) out.zeroFilled.push_back(std::string(cols[k].name));
        return End();
    }

  private:
    void Keep() {
        keep_ = i_;
        keepLine_ = line_;
        keepLineStart_ = lineStart_;
    }
    // Bytes from i_ on, at least `n` of them unless the input ends first.
    bool Ahead(size_t n) {
        while (i_ + n > b_.size()) {
            uint64_t base = b_.base();
            bool more = b_.Fill(keep_, keepLineStart_);
            auto shift = static_cast<size_t>(b_.base() - base);
            i_ -= shift;
            keep_ -= shift;
            if (!more) {
                if (b_.full() && !tooLong_) {
                    tooLong_ = true;
                    msg_.Add({keepLine_, keepLineStart_, b_.base() + keep_},
                             "an object longer than " + std::to_string(Buffer::kLongest) + " bytes");
                }
                return false;
            }
        }
        return true;
    }
    // The byte at i_ ('\0' at the end); a read only when the block is used up.
    char Peek() {
        if (i_ < b_.size()) return b_.data()[i_];
        return Ahead(1) ? b_.data()[i_] : '\0';
    }
    bool AtEnd() { return i_ >= b_.size() && !Ahead(1); }
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
    Pos Here() const { return {line_, lineStart_, b_.base() + i_}; }
    bool Fail(const std::string& what) {
        if (tooLong_) return false;
        msg_.Add(Here(), AtEnd() ? what + ", the file ends" : what);
        return false;
    }
    bool Expect(char c) {
        if (Peek() == c && !AtEnd()) {
            ++i_;
            return true;
        }
        return Fail(std::string("'") + c + "' is expected");
    }
    void Space() {
        while (i_ < b_.size() || Ahead(1)) {
            char c = b_.data()[i_];
            if (c == '\n') {
                ++line_;
                lineStart_ = b_.base() + i_ + 1;
            } else if (c != ' ' && c != '\t' && c != '\r') {
                return;
            }
            ++i_;
        }
    }
    bool End() {
        Space();
        if (!AtEnd()) return Fail("nothing may follow the closing ']'");
        return !tooLong_;
    }
    bool Literal(ValueType* type) {
        for (std::string_view w : {"true", "false", "null"})
            if (Ahead(w.size()) && std::string_view(b_.data() + i_, w.size()) == w) {
                i_ += w.size();
                *type = ValueType::Other;
                return true;
            }
        return Fail("a value is expected");
    }
    void Digits(std::string& out) {
        for (char c = Peek(); IsDigit(c); c = Peek()) {
            out += c;
            ++i_;
        }
    }
    // The number's text, as it stands: a fraction or exponent reaches the
    // cell check as text it refuses.
    bool Number(std::string& out) {
        out.clear();
        char c = Peek();
        if (c == '-') {
            out += c;
            ++i_;
            c = Peek();
        }
        if (c == '0') {
            out += c;
            ++i_;
        } else if (IsDigit(c)) {
            Digits(out);
        } else {
            return Fail("a digit is expected");
        }
        c = Peek();
        if (c == '.') {
            out += c;
            ++i_;
            if (!IsDigit(Peek())) return Fail("a digit is expected");
            Digits(out);
            c = Peek();
        }
        if (c == 'e' || c == 'E') {
            out += c;
            ++i_;
            c = Peek();
            if (c == '+' || c == '-') {
                out += c;
                ++i_;
            }
            if (!IsDigit(Peek())) return Fail("a digit is expected");
            Digits(out);
        }
        return true;
    }
    bool String(std::string& out) {
        out.clear();
        ++i_;  // the opening quote
        for (;;) {
            if (AtEnd()) return Fail("a string is not closed");
            auto c = static_cast<uint8_t>(b_.data()[i_]);
            if (c == '"') {
                ++i_;
                return true;
            }
            if (c < 0x20) return Fail("a control character inside a string");
            if (c != '\\') {
                out += static_cast<char>(c);
                ++i_;
                continue;
            }
            char e = Ahead(2) ? b_.data()[i_ + 1] : '\0';
            i_ += 2;
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                uint32_t u = 0;
                if (!Hex4(&u)) return false;
                if (u >= 0xD800 && u < 0xDC00) {
                    uint32_t lo = 0;
                    if (!Ahead(2) || std::string_view(b_.data() + i_, 2) != "\\u") return Fail("a lone surrogate in \\u");
                    i_ += 2;
                    if (!Hex4(&lo) || lo < 0xDC00 || lo >= 0xE000) return Fail("a lone surrogate in \\u");
                    u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
                } else if (u >= 0xDC00 && u < 0xE000) {
                    return Fail("a lone surrogate in \\u");
                }
                AppendUtf8(out, u);
                break;
            }
            default: i_ -= 2; return Fail("an unknown escape in a string");
            }
        }
    }
    bool Hex4(uint32_t* u) {
        *u = 0;
        for (int k = 0; k < 4; ++k) {
            int h = HexValue(Peek());
            if (h < 0 || AtEnd()) return Fail("four hex digits are expected after \\u");
            *u = *u * 16 + static_cast<uint32_t>(h);
            ++i_;
        }
        return true;
    }

    Buffer& b_;
    Messages& msg_;
    size_t i_, keep_;  // the next byte; the first that must stay in the buffer
    uint64_t lineStart_, keepLineStart_;
    uint32_t line_ = 1, keepLine_ = 1;
    uint64_t missingHidden_ = 0;
    bool tooLong_ = false;
};

}  // namespace

DaysRead ReadRows(const std::vector<std::string>& names, std::string_view keyName, const RowSource& next,
                  const std::string& name, DaySink& sink) {
    DaysRead out;
    Messages msg(nullptr, name, sink);
    msg.Where("table days");
    std::vector<std::string_view> views(names.begin(), names.end());
    std::vector<Pos> pos(names.size());
    std::vector<const Column*> columns;
    if (!ReadHeader(views, pos, {}, keyName, msg, &columns, &out.zeroFilled)) {
        out.errors = msg.count();
        return out;
    }
    DayBuilder day(msg, false);
    std::vector<TypedCell> cells;
    std::string text;
    int64_t key = 0;
    HistoryRecord r;
    while (next(&key, &cells)) {
        msg.Where("day " + std::to_string(key));
        day.Begin();
        for (size_t k = 0; k < cells.size() && k < columns.size(); ++k) {
            const Column& c = *columns[k];
            const TypedCell& v = cells[k];
            text.clear();
            ValueType type = ValueType::Other;
            switch (v.type) {
            case TypedCell::Type::Null:
                // No raw date bytes is an empty cell; nothing else may be empty.
                if (c.kind == ColumnKind::DateRawHex) type = ValueType::Text;
                break;
            case TypedCell::Type::Integer: {
                char b[24];
                text.assign(b, std::to_chars(b, b + sizeof b, v.integer).ptr);
                type = ValueType::Number;
                break;
            }
            case TypedCell::Type::Real: {
                char b[32];
                text.assign(b, std::to_chars(b, b + sizeof b, v.real).ptr);
                type = ValueType::Number;
                break;
            }
            case TypedCell::Type::Text:
                text = v.text;
                type = ValueType::Text;
                break;
            case TypedCell::Type::Bytes: {
                size_t want = c.kind == ColumnKind::TailHex ? sizeof r.TailBytes : c.kind == ColumnKind::DateRawHex ? 9 : 0;
                if (want == 0) break;
                if (v.text.size() != want) {
                    day.Fail(c, {}, std::to_string(want) + " bytes are needed, not " + std::to_string(v.text.size()));
                    continue;
                }
                char hex[2 * sizeof r.TailBytes];
                text.assign(hex, PutHex(hex, reinterpret_cast<const uint8_t*>(v.text.data()), want));
                type = ValueType::Text;
                break;
            }
            }
            day.Cell(c, text, type, {});
        }
        if (day.End(&r)) {
            ++out.days;
            sink.Day(r);
        }
    }
    out.errors = msg.count();
    return out;
}

DaysRead ReadDays(TextSource& in, Format f, const std::string& name, DaySink& sink) {
    DaysRead out;
    Buffer b(in);
    Messages msg(&b, name, sink);
    if (f == Format::Csv)
        ReadCsv(b, msg, sink, out);
    else
        JsonReader(b, msg).Run(sink, out);
    out.errors = msg.count();
    out.unreadable = b.failed();
    return out;
}

}  // namespace ds::datatool
