#include "datatool/rows_in.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <deque>
#include <span>

#include "datatool/columns.h"
#include "datatool/text.h"
#include "runtime/cp437.h"

namespace ds::datatool {

namespace {

// Where a cell or value begins: its line and the offset of that line's start.
struct Pos {
    uint32_t line;
    size_t lineStart;
    size_t offset;
};

class Messages {
  public:
    Messages(std::string_view input, const std::string& name, std::vector<std::string>* out)
        : input_(input), name_(name), out_(out) {}
    // Rows without lines, a table's: messages say where with this instead.
    void Where(std::string where) { where_ = std::move(where); }
    void Add(const Pos& p, const std::string& what) {
        if (!where_.empty()) {
            out_->push_back(name_ + ": " + where_ + ": " + what);
            return;
        }
        // Columns count characters, not bytes, from 1.
        size_t col = 1;
        for (size_t i = p.lineStart; i < p.offset && i < input_.size(); ++i)
            if ((static_cast<uint8_t>(input_[i]) & 0xC0) != 0x80) ++col;
        out_->push_back(name_ + ":" + std::to_string(p.line) + ":" + std::to_string(col) + ": " + what);
    }
    bool any() const { return !out_->empty(); }

  private:
    std::string_view input_;
    const std::string& name_;
    std::vector<std::string>* out_;
    std::string where_;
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

// Each byte's value as a hex digit, or -1.
constexpr auto kHexValues = [] {
    std::array<int8_t, 256> v{};
    for (int c = 0; c < 256; ++c)
        v[static_cast<size_t>(c)] = static_cast<int8_t>(c >= '0' && c <= '9'   ? c - '0'
                                                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                                               : -1);
    return v;
}();

int HexValue(char c) { return kHexValues[static_cast<uint8_t>(c)]; }

// `2 * n` hex digits at `s` into `n` bytes.
bool ParseHex(const char* s, uint8_t* out, size_t n) {
    int bad = 0;
    for (size_t i = 0; i < n; ++i) {
        int hi = HexValue(s[2 * i]), lo = HexValue(s[2 * i + 1]);
        bad |= hi | lo;
        out[i] = static_cast<uint8_t>(hi * 16 + lo);
    }
    return bad >= 0;
}

bool ParseHex(std::string_view s, uint8_t* out, size_t n) { return s.size() == 2 * n && ParseHex(s.data(), out, n); }

enum class ValueType { Text, Number, Other };

// One day being put together from its cells.
class DayBuilder {
  public:
    explicit DayBuilder(Messages& m) : msg_(m) {}

    void Begin() {
        std::memset(&r_, 0, sizeof r_);
        haveRaw_ = false;
        dateBytes_.clear();
        ok_ = true;
    }

    void Fail(const Column& c, const Pos& p, const std::string& what) {
        msg_.Add(p, std::string(c.name) + ": " + what);
        ok_ = false;
    }

    // `type` is what the JSON reader saw; a CSV cell is Text and may be either.
    void Cell(const Column& c, std::string_view v, ValueType type, bool csv, const Pos& p) {
        auto fail = [&](const std::string& what) { Fail(c, p, what); };
        bool wantsNumber = c.kind == ColumnKind::Word || c.kind == ColumnKind::Long;
        if (c.ignoredOnImport) return;
        if (!csv && wantsNumber && type != ValueType::Number) return fail("not a number");
        if (!csv && !wantsNumber && type != ValueType::Text) return fail("not a string");
        switch (c.kind) {
        case ColumnKind::Index:
        case ColumnKind::IsoDate: return;
        case ColumnKind::Word:
        case ColumnKind::Long: {
            bool neg = !v.empty() && v[0] == '-';
            std::string_view digits = neg ? v.substr(1) : v;
            // Digits only: no sign but a leading minus, no blanks, no fraction.
            bool plain = !digits.empty() && digits.size() <= 11;
            int64_t x = 0;
            for (char ch : digits) {
                if (ch < '0' || ch > '9') {
                    plain = false;
                    break;
                }
                if (plain) x = x * 10 + (ch - '0');
            }
            if (!plain) {
                for (char ch : digits)
                    if (ch < '0' || ch > '9')
                        return fail(v.empty() ? "empty, a number is needed" : Quoted(v) + " is not a whole number");
                if (digits.empty()) return fail(v.empty() ? "empty, a number is needed" : Quoted(v) + " is not a whole number");
                x = INT64_MAX;  // more digits than any range holds
            }
            if (neg) x = -x;
            if (c.kind == ColumnKind::Word) {
                if (x < 0 || x > 65535) return fail(std::string(v) + " is out of range 0 to 65535");
            } else if (x < INT32_MIN || x > INT32_MAX) {
                return fail(std::string(v) + " is out of range -2147483648 to 2147483647");
            }
            SetField(r_, c.field, static_cast<int32_t>(x));
            return;
        }
        case ColumnKind::Date: {
            size_t at = 0;
            TextError e = Utf8ToCp437(v, dateBytes_, &at);
            if (e == TextError::NotUtf8) return fail("not UTF-8 at byte " + std::to_string(at + 1));
            if (e == TextError::NotCp437)
                return fail("character " + std::to_string(at + 1) + " of " + Quoted(v) + " is not in code page 437");
            if (dateBytes_.size() > 8)
                return fail(Quoted(v) + " is longer than 8 characters");
            datePos_ = p;
            return;
        }
        case ColumnKind::TailHex:
            if (!ParseHex(v, r_.TailBytes, sizeof r_.TailBytes))
                return fail("32 hex digits are needed, not " + Quoted(v));
            return;
        case ColumnKind::DateRawHex:
            if (v.empty()) return;
            if (!ParseHex(v, raw_, sizeof raw_)) return fail("18 hex digits or nothing are needed, not " + Quoted(v));
            haveRaw_ = true;
            rawPos_ = p;
            return;
        }
    }

    // False when a cell was bad; the day is then not kept.
    bool End(HistoryRecord* out) {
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
    Messages& msg_;
    HistoryRecord r_{};
    uint8_t raw_[9]{};
    bool haveRaw_ = false, ok_ = true;
    std::string dateBytes_;
    Pos datePos_{}, rawPos_{};
};

// The columns an input names, checked against the table: each once, the
// required ones all there.
struct Header {
    std::vector<int> columnOf;  // per position, index into Columns()
    std::vector<bool> present;
};

bool CheckPresent(Header& h, Messages& msg, const Pos& where, std::vector<std::string>* zeroFilled,
                  bool reportMissing) {
    bool ok = true;
    auto cols = Columns();
    for (size_t i = 0; i < cols.size(); ++i) {
        if (h.present[i] || cols[i].ignoredOnImport) continue;
        if (cols[i].hidden) {
            if (zeroFilled) zeroFilled->push_back(std::string(cols[i].name));
        } else {
            if (reportMissing) msg.Add(where, "the column " + std::string(cols[i].name) + " is missing");
            ok = false;
        }
    }
    return ok;
}

// The columns named in a header row, each found in the table under its own
// name (the key under `keyName`), each once; the required ones all there.
bool ReadHeader(std::span<const std::string_view> names, std::span<const Pos> pos, const Pos& rowPos,
                std::string_view keyName, Messages& msg, Header* h, std::vector<std::string>* zeroFilled) {
    auto cols = Columns();
    h->columnOf.clear();
    h->present.assign(cols.size(), false);
    bool ok = true;
    int key = 0;
    while (cols[static_cast<size_t>(key)].kind != ColumnKind::Index) ++key;
    for (size_t k = 0; k < names.size(); ++k) {
        int c = names[k] == keyName ? key : FindColumn(names[k]);
        if (c == key && names[k] != keyName) c = -1;
        if (c < 0) {
            msg.Add(pos[k], "unknown column " + Quoted(names[k]));
            ok = false;
        } else if (h->present[static_cast<size_t>(c)]) {
            msg.Add(pos[k], "the column " + std::string(names[k]) + " comes twice");
            ok = false;
        } else {
            h->present[static_cast<size_t>(c)] = true;
        }
        h->columnOf.push_back(c);
    }
    if (!CheckPresent(*h, msg, rowPos, zeroFilled, true)) ok = false;
    return ok;
}

// ---- CSV ----

// What the fast path does with the cell at each place of the header.
struct FastCell {
    ColumnKind kind;  // Index for any column import ignores
    uint32_t offset;  // of a Word's or a Long's field
};

class CsvReader {
  public:
    CsvReader(std::string_view s, Messages& msg) : s_(s), msg_(msg) {
        if (s_.substr(0, 3) == "\xEF\xBB\xBF") {
            i_ = 3;
            lineStart_ = 3;
        }
        // The separator is the one the header row uses.
        for (size_t k = i_; k < s_.size() && s_[k] != '\n' && s_[k] != '\r'; ++k) {
            if (s_[k] == ';') {
                sep_ = ';';
                break;
            }
            if (s_[k] == ',') break;
        }
        for (char c : {sep_, '\n', '\r', '"'}) special_[static_cast<uint8_t>(c)] = true;
        size_t last = s_.find_last_of("\r\n");
        lastBreak_ = last == std::string_view::npos ? 0 : last;
    }

    bool AtEnd() const { return i_ >= s_.size(); }

    // The cells of the next row; false at the end of the input or on a
    // malformed row (reported). Empty lines are skipped.
    bool Row(std::vector<std::string_view>& cells, std::vector<Pos>& pos, Pos* rowPos, bool* bad) {
        cells.clear();
        pos.clear();
        scratch_.clear();
        *bad = false;
        while (i_ < s_.size() && (s_[i_] == '\n' || s_[i_] == '\r')) NewLine();
        if (i_ >= s_.size()) return false;
        *rowPos = Here();
        for (;;) {
            Pos p = Here();
            if (i_ < s_.size() && s_[i_] == '"') {
                ++i_;
                std::string& cell = scratch_.emplace_back();
                for (;;) {
                    if (i_ >= s_.size()) {
                        msg_.Add(p, "a quoted cell is not closed");
                        *bad = true;
                        return true;
                    }
                    char c = s_[i_];
                    if (c == '"') {
                        if (i_ + 1 < s_.size() && s_[i_ + 1] == '"') {
                            cell += '"';
                            i_ += 2;
                            continue;
                        }
                        ++i_;
                        break;
                    }
                    if (c == '\n' || (c == '\r' && (i_ + 1 >= s_.size() || s_[i_ + 1] != '\n'))) {
                        cell += c;
                        NewLine();
                        continue;
                    }
                    if (c == '\r') {  // CR LF inside the cell
                        cell += "\r\n";
                        NewLine();
                        continue;
                    }
                    cell += c;
                    ++i_;
                }
                cells.push_back(cell);
                if (i_ < s_.size() && s_[i_] != sep_ && s_[i_] != '\n' && s_[i_] != '\r') {
                    msg_.Add(Here(), "text after the closing quote of a cell");
                    *bad = true;
                    SkipLine();
                    return true;
                }
            } else {
                size_t b = i_;
                const char* d = s_.data();
                const size_t n = s_.size();
                while (i_ < n && !special_[static_cast<uint8_t>(d[i_])]) ++i_;
                if (i_ < n && d[i_] == '"') {
                    msg_.Add(Here(), "a quote inside a cell that does not begin with one");
                    *bad = true;
                    SkipLine();
                    return true;
                }
                cells.push_back(s_.substr(b, i_ - b));
            }
            pos.push_back(p);
            if (i_ < s_.size() && s_[i_] == sep_) {
                ++i_;
                continue;
            }
            if (i_ < s_.size()) NewLine();
            return true;
        }
    }

    Pos Here() const { return {line_, lineStart_, i_}; }

    // A row that holds no surprise, read in one pass straight into `*r`:
    // unquoted cells, counts of digits only, a date in ASCII, hex digits
    // as many as are needed. False, with nothing read, for any other row:
    // Row() and the cell checks then read it and say what is wrong, or
    // take what is right. What this takes they would take the same way.
    bool FastRow(std::span<const FastCell> cells, HistoryRecord* r) {
        const char* p = s_.data() + i_;
        const char* const end = s_.data() + s_.size();
        // A line end ahead stops every scan below: none looks at `end`.
        if (i_ >= lastBreak_ || *p == '\n' || *p == '\r') return false;
        const bool* special = special_;
        const char sep = sep_;
        auto* bytes = reinterpret_cast<char*>(r);
        std::memset(r, 0, sizeof *r);
        const char* date = p;
        size_t dateLen = 0;
        uint8_t raw[9];
        bool haveRaw = false;
        for (size_t k = 0;;) {
            const FastCell& c = cells[k];
            if (c.kind == ColumnKind::Word) {  // nearly every cell
                const char* b = p;
                auto d = static_cast<unsigned>(*p - '0');
                if (d > 9) return false;
                uint32_t x = d;
                while ((d = static_cast<unsigned>(*++p - '0')) < 10) x = x * 10 + d;
                if (p - b > 5 || x > 65535) return false;
                auto v = static_cast<uint16_t>(x);
                std::memcpy(bytes + c.offset, &v, 2);
            } else switch (c.kind) {
            case ColumnKind::Word: break;
            case ColumnKind::Index:
            case ColumnKind::IsoDate:
                while (!special[static_cast<uint8_t>(*p)]) ++p;
                break;
            case ColumnKind::Long: {
                bool neg = *p == '-';
                p += neg;
                const char* b = p;
                int64_t x = 0;
                // Past ten digits the cell is refused below: no more are added up.
                for (unsigned d; (d = static_cast<unsigned>(*p - '0')) < 10; ++p)
                    if (p - b < 11) x = x * 10 + d;
                if (p == b || p - b > 10) return false;
                if (neg) x = -x;
                if (x < INT32_MIN || x > INT32_MAX) return false;
                auto v = static_cast<int32_t>(x);
                std::memcpy(bytes + c.offset, &v, 4);
                break;
            }
            case ColumnKind::Date: {
                date = p;
                unsigned high = 0;
                for (; !special[static_cast<uint8_t>(*p)]; ++p) high |= static_cast<uint8_t>(*p);
                dateLen = static_cast<size_t>(p - date);
                if (dateLen > 8 || high >= 0x80) return false;
                break;
            }
            case ColumnKind::TailHex:
                if (end - p < 32 || !ParseHex(p, r->TailBytes, sizeof r->TailBytes)) return false;
                p += 32;
                break;
            case ColumnKind::DateRawHex:
                if (special[static_cast<uint8_t>(*p)]) break;
                if (end - p < 18 || !ParseHex(p, raw, sizeof raw)) return false;
                p += 18;
                haveRaw = true;
                break;
            }
            if (++k == cells.size()) break;
            if (*p != sep) return false;
            ++p;
        }
        if (*p != '\n' && *p != '\r') return false;
        if (haveRaw) {
            std::memcpy(r, raw, sizeof raw);
            if (DateText(*r).View() != std::string_view(date, dateLen)) return false;
        } else {
            r->DateLen = static_cast<uint8_t>(dateLen);
            std::memcpy(r->DateChars, date, dateLen);
        }
        i_ = static_cast<size_t>(p - s_.data());
        NewLine();
        return true;
    }

  private:
    // Past one line end (LF, CR LF or CR) at i_.
    void NewLine() {
        if (s_[i_] == '\r' && i_ + 1 < s_.size() && s_[i_ + 1] == '\n') ++i_;
        ++i_;
        ++line_;
        lineStart_ = i_;
    }
    void SkipLine() {
        while (i_ < s_.size() && s_[i_] != '\n' && s_[i_] != '\r') ++i_;
        if (i_ < s_.size()) NewLine();
    }

    std::string_view s_;
    Messages& msg_;
    size_t i_ = 0, lineStart_ = 0;
    size_t lastBreak_;  // where the last line end is, or 0
    uint32_t line_ = 1;
    char sep_ = ',';
    bool special_[256] = {};  // the bytes that end an unquoted cell
    // Quoted cells, unescaped; a deque keeps the views into them valid.
    struct Scratch {
        std::deque<std::string> items;
        size_t used = 0;
        void clear() { used = 0; }
        std::string& emplace_back() {
            if (used == items.size()) items.emplace_back();
            items[used].clear();
            return items[used++];
        }
    } scratch_;
};

void ParseCsv(std::string_view input, Messages& msg, ParsedDays& out, bool cellByCell) {
    size_t lead = input.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    size_t first = input.find_first_not_of(" \t\r\n", lead);
    if (first != std::string_view::npos && input[first] == '[') {
        msg.Add({1, lead, lead}, "this looks like JSON: use --format json");
        return;
    }
    CsvReader csv(input, msg);
    std::vector<std::string_view> cells;
    std::vector<Pos> pos;
    Pos rowPos{};
    bool bad = false;
    if (!csv.Row(cells, pos, &rowPos, &bad)) {
        msg.Add(csv.Here(), "no header row");
        return;
    }
    if (bad) return;
    auto cols = Columns();
    Header h;
    if (!ReadHeader(cells, pos, rowPos, "index", msg, &h, &out.zeroFilled)) return;

    std::vector<FastCell> fast;
    for (int c : h.columnOf) {
        const Column& col = cols[static_cast<size_t>(c)];
        fast.push_back({col.ignoredOnImport ? ColumnKind::Index : col.kind, col.field.offset});
    }
    DayBuilder day(msg);
    HistoryRecord r;
    out.records.reserve(input.size() / 128);  // a row is rarely shorter
    for (;;) {
        if (!cellByCell && csv.FastRow(fast, &r)) {
            out.records.push_back(r);
            continue;
        }
        if (!csv.Row(cells, pos, &rowPos, &bad)) break;
        if (bad) continue;
        if (cells.size() != h.columnOf.size()) {
            Pos p = cells.size() > h.columnOf.size() ? pos[h.columnOf.size()] : rowPos;
            msg.Add(p, std::to_string(cells.size()) + " cells where the header has " +
                           std::to_string(h.columnOf.size()));
            continue;
        }
        day.Begin();
        for (size_t k = 0; k < cells.size(); ++k)
            day.Cell(cols[static_cast<size_t>(h.columnOf[k])], cells[k], ValueType::Text, true, pos[k]);
        if (day.End(&r)) out.records.push_back(r);
    }
}

// ---- JSON ----

// A strict reader of the one shape an export has: an array of flat objects
// whose values are numbers or strings. It keeps lines and columns for the
// messages, which general parsers do not.
class JsonReader {
  public:
    JsonReader(std::string_view s, Messages& msg) : s_(s), msg_(msg) {
        if (s_.substr(0, 3) == "\xEF\xBB\xBF") i_ = lineStart_ = 3;
    }

    bool Run(ParsedDays& out) {
        Space();
        if (!Expect('[')) return false;
        auto cols = Columns();
        DayBuilder day(msg_);
        std::vector<bool> present(cols.size());
        std::string key, text;
        Space();
        if (Peek() == ']') {
            ++i_;
            return End();
        }
        for (;;) {
            Space();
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
                    std::string_view value;
                    if (Peek() == '"') {
                        if (!String(text)) return false;
                        value = text;
                        type = ValueType::Text;
                    } else if (Peek() == '-' || (Peek() >= '0' && Peek() <= '9')) {
                        if (!Number(&value)) return false;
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
                        day.Cell(cols[static_cast<size_t>(c)], value, type, false, valPos);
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
            Header h{{}, present};
            for (size_t k = 0; k < cols.size(); ++k)
                if (!present[k] && cols[k].hidden) missingHidden_ |= uint64_t{1} << k;
            if (!CheckPresent(h, msg_, objPos, nullptr, true)) objOk = false;
            HistoryRecord r;
            if (day.End(&r) && objOk) out.records.push_back(r);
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
    char Peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }
    Pos Here() const { return {line_, lineStart_, i_}; }
    bool Fail(const std::string& what) {
        msg_.Add(Here(), i_ >= s_.size() ? what + ", the file ends" : what);
        return false;
    }
    bool Expect(char c) {
        if (Peek() == c && i_ < s_.size()) {
            ++i_;
            return true;
        }
        return Fail(std::string("'") + c + "' is expected");
    }
    void Space() {
        while (i_ < s_.size()) {
            char c = s_[i_];
            if (c == '\n') {
                ++line_;
                lineStart_ = i_ + 1;
            } else if (c != ' ' && c != '\t' && c != '\r') {
                return;
            }
            ++i_;
        }
    }
    bool End() {
        Space();
        if (i_ < s_.size()) return Fail("nothing may follow the closing ']'");
        return true;
    }
    bool Literal(ValueType* type) {
        for (std::string_view w : {"true", "false", "null"})
            if (s_.substr(i_, w.size()) == w) {
                i_ += w.size();
                *type = ValueType::Other;
                return true;
            }
        return Fail("a value is expected");
    }
    bool Number(std::string_view* out) {
        size_t b = i_;
        if (Peek() == '-') ++i_;
        if (Peek() == '0') {
            ++i_;
        } else if (Peek() >= '1' && Peek() <= '9') {
            while (Peek() >= '0' && Peek() <= '9') ++i_;
        } else {
            return Fail("a digit is expected");
        }
        bool whole = true;
        if (Peek() == '.') {
            whole = false;
            ++i_;
            if (!(Peek() >= '0' && Peek() <= '9')) return Fail("a digit is expected");
            while (Peek() >= '0' && Peek() <= '9') ++i_;
        }
        if (Peek() == 'e' || Peek() == 'E') {
            whole = false;
            ++i_;
            if (Peek() == '+' || Peek() == '-') ++i_;
            if (!(Peek() >= '0' && Peek() <= '9')) return Fail("a digit is expected");
            while (Peek() >= '0' && Peek() <= '9') ++i_;
        }
        *out = s_.substr(b, i_ - b);
        // A fraction or exponent reaches the cell check as text it refuses.
        (void)whole;
        return true;
    }
    bool String(std::string& out) {
        out.clear();
        ++i_;  // the opening quote
        for (;;) {
            if (i_ >= s_.size()) return Fail("a string is not closed");
            auto c = static_cast<uint8_t>(s_[i_]);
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
            char e = i_ + 1 < s_.size() ? s_[i_ + 1] : '\0';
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
                    if (s_.substr(i_, 2) != "\\u") return Fail("a lone surrogate in \\u");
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
            if (h < 0 || i_ >= s_.size()) return Fail("four hex digits are expected after \\u");
            *u = *u * 16 + static_cast<uint32_t>(h);
            ++i_;
        }
        return true;
    }

    std::string_view s_;
    Messages& msg_;
    size_t i_ = 0, lineStart_ = 0;
    uint32_t line_ = 1;
    uint64_t missingHidden_ = 0;
};

}  // namespace

ParsedDays ParseRows(const std::vector<std::string>& names, std::string_view keyName, const RowSource& next,
                     const std::string& name) {
    ParsedDays out;
    Messages msg({}, name, &out.errors);
    msg.Where("table days");
    std::vector<std::string_view> views(names.begin(), names.end());
    std::vector<Pos> pos(names.size());
    Header h;
    if (!ReadHeader(views, pos, {}, keyName, msg, &h, &out.zeroFilled)) return out;
    auto cols = Columns();
    DayBuilder day(msg);
    std::vector<TypedCell> cells;
    std::string text;
    int64_t key = 0;
    HistoryRecord r;
    while (next(&key, &cells)) {
        msg.Where("day " + std::to_string(key));
        day.Begin();
        for (size_t k = 0; k < cells.size() && k < h.columnOf.size(); ++k) {
            const Column& c = cols[static_cast<size_t>(h.columnOf[k])];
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
                AppendHex(text, reinterpret_cast<const uint8_t*>(v.text.data()), want);
                type = ValueType::Text;
                break;
            }
            }
            day.Cell(c, text, type, false, {});
        }
        if (day.End(&r)) out.records.push_back(r);
    }
    if (!out.errors.empty()) out.records.clear();
    return out;
}

ParsedDays ParseDays(std::string_view input, Format f, const std::string& name, bool cellByCell) {
    ParsedDays out;
    Messages msg(input, name, &out.errors);
    if (f == Format::Csv)
        ParseCsv(input, msg, out, cellByCell);
    else
        JsonReader(input, msg).Run(out);
    if (!out.errors.empty()) out.records.clear();
    return out;
}

}  // namespace ds::datatool
