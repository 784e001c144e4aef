/*
 * Appends a change to the log as one line of text and reads such a line back. AppendToLog opens
 * the log, has LastEntry check its end through ParseLogLine, takes the next number, lets Compose
 * build the words in a Line, then adds a hash of them, writes and syncs. ParseLogLine undoes
 * exactly what Compose writes, so a word added, dropped or moved in one must be changed in the
 * other too. The text and the tail sit in static buffers that calls share, so two appends must not
 * run at once in one process.
 */
#include "data/change_log.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "os/os.h"

namespace ds {

namespace {

constexpr int64_t kRs = kHistoryRecordSize;
// Longer than any entry: the tail read to find the last one.
constexpr size_t kTail = 2048;

// Both start as a question mark followed by zeros, so an entry still has its words when
// SetLogAuthor was not called.
char g_program[24] = "?";
char g_build[8] = "?";
char g_line[kTail];
char g_tail[kTail];

constexpr char kHex[] = "0123456789abcdef";

// An entry's text, built in place.
struct Line {
    char* p = g_line;
    size_t n = 0;
    void Put(char c) {
        // Characters past the buffer are dropped without a sign. kTail is larger than any entry,
        // so this bound is not met by the kinds below.
        if (n + 1 < sizeof g_line) p[n++] = c;
    }
    void Put(const char* s) {
        while (*s) Put(*s++);
    }
    void Space() { Put(' '); }
    void Number(uint64_t v) {
        char d[24];
        int k = 0;
        // The digits come out last first and are then put in reverse. The do loop runs once even
        // for 0, which gives "0" and not an empty word.
        do d[k++] = static_cast<char>('0' + v % 10);
        while ((v /= 10) != 0);
        while (k > 0) Put(d[--k]);
    }
    void Signed(int64_t v) {
        if (v < 0) {
            Put('-');
            // Negating the smallest int64_t would overflow, so 1 is added before the sign is
            // turned and again after: -5 becomes -4, then 4, then 5.
            Number(static_cast<uint64_t>(-(v + 1)) + 1);
        } else {
            Number(static_cast<uint64_t>(v));
        }
    }
    void Hex(const void* bytes, size_t len) {
        for (size_t i = 0; i < len; ++i) {
            const uint8_t b = static_cast<const uint8_t*>(bytes)[i];
            Put(kHex[b >> 4]);
            Put(kHex[b & 15]);
        }
    }
    void Hash(uint64_t h) {
        // Highest four bits first and leading zeros kept, so a hash is 16 digits long, the one
        // length HashOf takes.
        for (int s = 60; s >= 0; s -= 4) Put(kHex[(h >> s) & 15]);
    }
    // A word with no blank or control byte in it.
    void Word(const char* s, size_t most) {
        // An empty name must still give a word: two blanks in a row would make Split refuse the
        // line.
        if (*s == 0) Put('-');
        // A blank inside a name would add a word and shift those after it, so it becomes an
        // underscore, as do control bytes and bytes outside ASCII.
        for (size_t i = 0; s[i] && i < most; ++i) Put(s[i] > ' ' && s[i] < 127 ? s[i] : '_');
    }
    // Takes two words of the entry, which IdOf reads back. A file that did not exist shows as size
    // -1.
    void Id(const FileId& id) {
        Signed(id.size);
        Space();
        Hash(id.hash);
    }
};

// The same hash as for whole files, here over an entry's text up to, but not including, the blank
// before the check.
uint64_t CheckOf(const char* p, size_t n) {
    FileHasher h;
    h.Add(p, n);
    return h.Id().hash;
}

// UTC, as the log writes it.
void TimeText(char* out) {
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    int64_t days = now / 86400, secs = now % 86400;
    // Division rounds towards zero, so a clock before 1970 gives negative seconds; they are moved
    // into the day before.
    if (secs < 0) {
        secs += 86400;
        --days;
    }
    // Days since 1970-01-01 to a civil date.
    const int64_t z = days + 719468;
    // Years are counted here from 1 March, which puts a leap day last, in eras of 400 years or
    // 146097 days. Day 0 gives z 719468, era 4, doe 135080, yoe 369, doy 306 and mp 10, which is 1
    // January; the year is 369 + 1600 + 1 = 1970.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the March year that began before, hence the 1 added for them.
    const int64_t y = yoe + era * 400 + (m <= 2);
    const int64_t v[6] = {y, m, d, secs / 3600, secs / 60 % 60, secs % 60};
    const char after[6] = {'-', '-', 'T', ':', ':', 'Z'};
    char* o = out;
    for (int i = 0; i < 6; ++i) {
        // Four digits for the year and two for the rest, each with its mark after it: 20
        // characters and the zero, which fill the 21 bytes callers provide.
        const int width = i == 0 ? 4 : 2;
        for (int k = width - 1; k >= 0; --k) {
            int64_t x = v[i];
            for (int j = 0; j < k; ++j) x /= 10;
            *o++ = static_cast<char>('0' + x % 10);
        }
        *o++ = after[i];
    }
    *o = 0;
}

int64_t LogLimit() {
    char v[24];
    OsGetEnv(kLogLimitVariable, v, sizeof v);
    char* end = nullptr;
    const long long n = std::strtoll(v, &end, 10);
    // The whole value must be a number above 0. An unset variable, "0", "-5" or "4k" gives the
    // default.
    return v[0] != 0 && end != nullptr && *end == 0 && n > 0 ? n : kDefaultLogLimit;
}

bool Fail(LogFault* f, int code, int api) {
    f->code = code;
    f->api = api;
    return false;
}

// Bytes [at, at+n) of `s`, which holds them (substr would throw, and bring
// the C++ runtime's exceptions into the editor with it).
std::string_view Part(std::string_view s, size_t at, size_t n = std::string_view::npos) {
    if (at > s.size()) at = s.size();
    return {s.data() + at, std::min(n, s.size() - at)};
}

// Text as the entry's words: split at single blanks.
struct Words {
    std::string_view w[16];
    size_t n = 0;
};

bool Split(std::string_view s, Words* out) {
    out->n = 0;
    size_t i = 0;
    while (i <= s.size()) {
        size_t j = s.find(' ', i);
        if (j == std::string_view::npos) j = s.size();
        // An empty word is refused, so two blanks together, a blank at either end and an empty
        // text all fail. Sixteen words are just enough for an import, the longest kind: seven
        // common ones and nine of its own.
        if (j == i || out->n == std::size(out->w)) return false;
        out->w[out->n++] = Part(s, i, j - i);
        i = j + 1;
    }
    return true;
}

bool Unsigned(std::string_view s, uint64_t* v) {
    // Nineteen digits stay below 2^64, so the loop needs no overflow test.
    if (s.empty() || s.size() > 19) return false;
    *v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        *v = *v * 10 + static_cast<uint64_t>(c - '0');
    }
    return true;
}

bool SignedOf(std::string_view s, int64_t* v) {
    const bool minus = !s.empty() && s[0] == '-';
    uint64_t u = 0;
    if (!Unsigned(minus ? Part(s, 1) : s, &u)) return false;
    *v = minus ? -static_cast<int64_t>(u) : static_cast<int64_t>(u);
    return true;
}

// Capital digits are refused, as Hex and Hash write small ones.
int Nibble(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool BytesOf(std::string_view s, void* out, size_t n) {
    // The length must match exactly. A bad digit further on leaves the bytes before it already
    // written to out, so callers drop the result on false.
    if (s.size() != 2 * n) return false;
    auto* o = static_cast<uint8_t*>(out);
    for (size_t i = 0; i < n; ++i) {
        const int hi = Nibble(s[2 * i]), lo = Nibble(s[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        o[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    return true;
}

bool HashOf(std::string_view s, uint64_t* h) {
    if (s.size() != 16) return false;
    *h = 0;
    for (char c : s) {
        const int x = Nibble(c);
        if (x < 0) return false;
        *h = *h << 4 | static_cast<uint64_t>(x);
    }
    return true;
}

bool IdOf(std::string_view size, std::string_view hash, FileId* id) {
    // Size -1 passes, as it stands for no file; anything lower does not.
    return SignedOf(size, &id->size) && id->size >= -1 && HashOf(hash, &id->hash);
}

bool CopyWord(std::string_view s, char* out, size_t cap) {
    // A word too long for its field, with the zero, fails the line and is not cut.
    if (s.size() >= cap) return false;
    std::memcpy(out, s.data(), s.size());
    out[s.size()] = 0;
    return true;
}

// The entry's text, without its check and line end.
void Compose(uint64_t number, const LogChange& c, Line* l) {
    // The seven words up to the kind are the same for each entry. The lengths given to Word are
    // one less than the fields of LogEntry, so CopyWord finds room for what was written here.
    char time[21], user[64];
    TimeText(time);
    OsUserName(user, sizeof user);
    l->Number(number);
    l->Space();
    l->Put(time);
    l->Space();
    l->Word(g_program, sizeof g_program - 1);
    l->Space();
    l->Word(g_build, sizeof g_build - 1);
    l->Space();
    l->Word(OsSystemName(), 7);
    l->Space();
    l->Word(user, 32);
    l->Space();
    l->Put(static_cast<char>(c.kind));
    l->Space();
    switch (c.kind) {
    case LogKind::Edit:
        l->Signed(c.index);
        l->Space();
        l->Number(c.offset);
        l->Space();
        l->Number(c.size);
        l->Space();
        l->Hex(&c.day, kRs);
        l->Space();
        // Only the field's new bytes are written; ParseLogLine rebuilds the record after the
        // change from the record before it and these.
        l->Hex(reinterpret_cast<const uint8_t*>(&c.next) + c.offset, c.size);
        break;
    case LogKind::Insert:
    case LogKind::Delete:
        l->Signed(c.index);
        l->Space();
        l->Signed(c.count);
        l->Space();
        l->Hex(&c.day, kRs);
        if (c.kind == LogKind::Delete) {
            l->Space();
            // A lone dash says that no day followed the deleted one.
            if (c.hasNext)
                l->Hex(&c.next, kRs);
            else
                l->Put('-');
        }
        break;
    case LogKind::Import:
        l->Signed(c.count);
        l->Space();
        l->Number(c.added);
        l->Space();
        l->Number(c.removed);
        l->Space();
        l->Number(c.changed);
        l->Space();
        l->Signed(c.fragment);
        l->Space();
        l->Id(c.backup);
        l->Space();
        l->Id(c.result);
        break;
    case LogKind::Undo:
        l->Number(c.first);
        l->Space();
        l->Number(c.last);
        l->Space();
        l->Signed(c.count);
        l->Space();
        l->Id(c.backup);
        l->Space();
        l->Id(c.result);
        break;
    }
}

// The log's last entry whole and its number in *last (0 for an empty log);
// false when the log ends in anything else.
bool LastEntry(OsHandle h, int64_t size, uint64_t* last) {
    *last = 0;
    // An empty log is whole, and its next entry gets number 1.
    if (size == 0) return true;
    const auto want = static_cast<size_t>(std::min<int64_t>(size, kTail));
    size_t got = 0;
    int api = 0;
    if (OsReadAt(h, size - static_cast<int64_t>(want), g_tail, want, &got, &api) != 0 || got != want) return false;
    if (g_tail[want - 1] != '\n') return false;
    // Walks back from the final line end to the one before it, or to the start of what was read.
    size_t start = want - 1;
    while (start > 0 && g_tail[start - 1] != '\n') --start;
    // A line longer than any entry is not one.
    if (start == 0 && want < static_cast<size_t>(size)) return false;
    LogEntry e;
    if (!ParseLogLine(std::string_view(g_tail + start, want - 1 - start), &e)) return false;
    *last = e.number;
    return true;
}

// The log opened, created when it is not there; its length in *size.
bool OpenLog(const char* path, OsHandle* h, int64_t* size, bool* made, LogFault* fault) {
    // The first open does not create. When it fails the log counts as new, which later makes
    // AppendToLog sync the directory as well.
    int api = 0;
    OsHandle probe = kNoHandle;
    *made = OsOpenWorkFile(path, false, &probe, &api) != 0;
    if (probe != kNoHandle) {
        *h = probe;
    } else if (int rc = OsOpenWorkFile(path, true, h, &api); rc != 0) {
        return Fail(fault, rc, api);
    }
    if (int rc = OsSize(*h, size, &api); rc != 0) {
        OsClose(*h, &api);
        return Fail(fault, rc, api);
    }
    return true;
}

}  // namespace

void SetLogAuthor(const char* program, const char* build) {
    // The last byte of each array is left out of the copy and stays zero, so a longer name is cut
    // and still ends properly.
    std::strncpy(g_program, program, sizeof g_program - 1);
    std::strncpy(g_build, build, sizeof g_build - 1);
}

bool AppendToLog(const char* historyPath, const LogChange& change, LogFault* fault, LogAppended* done) {
    LogAppended ignored;
    if (done == nullptr) done = &ignored;
    *done = LogAppended{};
    char path[300], aside[300];
    SidePathOf(historyPath, kChangeLogName, path, sizeof path);
    OsHandle h = kNoHandle;
    int64_t size = 0;
    bool made = false;
    int api = 0;
    if (!OpenLog(path, &h, &size, &made, fault)) return false;
    uint64_t last = 0;
    // A log cut short or overwritten is kept for whoever wants to look, and
    // the changes go on into a new one; a full one becomes the older log.
    const bool whole = LastEntry(h, size, &last);
    if (!whole || size >= LogLimit()) {
        // Closed first, since Windows may refuse to rename a file that is open.
        OsClose(h, &api);
        SidePathOf(historyPath, whole ? kOlderLogName : kDamagedLogName, aside, sizeof aside);
        if (int rc = OsRename(path, aside, &api); rc != 0) return Fail(fault, rc, api);
        (whole ? done->rotated : done->setAside) = true;
        // Numbers run on over a full log, so 812 is followed by 813 in the new one; after a
        // damaged log they start again at 1.
        if (!whole) last = 0;
        if (!OpenLog(path, &h, &size, &made, fault)) return false;
        // The rename changed the directory too, so it has to be synced with the new entry.
        made = true;
    }
    Line l;
    done->number = last + 1;
    Compose(done->number, change, &l);
    // Taken before the blank is added, since ParseLogLine hashes the text up to that blank.
    const uint64_t check = CheckOf(l.p, l.n);
    l.Space();
    l.Hash(check);
    l.Put('\n');
    // Goes at the length read when the log was opened, which is still its end only while the
    // caller keeps other writers out.
    int rc = OsWriteAt(h, size, l.p, l.n, &api);
    // Each step runs only when the one before it worked, so rc and api tell of the first failure.
    if (rc == 0) rc = OsSyncData(h, &api);
    if (rc == 0 && made) rc = OsSyncDirectoryOf(path, &api);
    if (rc != 0) {
        // No part of an entry left behind to be taken for damage.
        int ignoredApi = 0;
        // A separate variable takes these results, so that the fault reports the step that failed
        // and not the clearing up.
        OsTruncate(h, size, &ignoredApi);
        OsClose(h, &ignoredApi);
        return Fail(fault, rc, api);
    }
    OsClose(h, &api);
    return true;
}

bool ParseLogLine(std::string_view line, LogEntry* out) {
    // The check is the last word, and it is compared before anything else is read, so a line cut
    // short or altered stops here.
    const size_t cut = line.rfind(' ');
    uint64_t check = 0;
    if (cut == std::string_view::npos || !HashOf(Part(line, cut + 1), &check) ||
        check != CheckOf(line.data(), cut))
        return false;
    Words w;
    // Seven common words, at least one for the change, and a kind of a single letter.
    if (!Split(Part(line, 0, cut), &w) || w.n < 8 || w.w[6].size() != 1) return false;
    *out = LogEntry{};
    LogChange& c = out->change;
    if (!Unsigned(w.w[0], &out->number) || !CopyWord(w.w[1], out->time, sizeof out->time) ||
        !CopyWord(w.w[2], out->program, sizeof out->program) || !CopyWord(w.w[3], out->build, sizeof out->build) ||
        !CopyWord(w.w[4], out->system, sizeof out->system) || !CopyWord(w.w[5], out->user, sizeof out->user))
        return false;
    // May hold a letter that is no LogKind; the switch then matches nothing and the line is
    // refused at the end.
    c.kind = static_cast<LogKind>(w.w[6][0]);
    const std::string_view* a = w.w + 7;
    const size_t n = w.n - 7;
    uint64_t u = 0;
    switch (c.kind) {
    case LogKind::Edit: {
        uint64_t offset = 0, size = 0;
        // A field is 2 or 4 bytes and must lie inside the record, or the copy below would write
        // past it.
        if (n != 5 || !SignedOf(a[0], &c.index) || !Unsigned(a[1], &offset) || !Unsigned(a[2], &size) ||
            (size != 2 && size != 4) || offset + size > kRs || !BytesOf(a[3], &c.day, kRs))
            return false;
        c.offset = static_cast<uint32_t>(offset);
        c.size = static_cast<uint32_t>(size);
        // The record after starts as the one before, and the field's new bytes are then laid over
        // it.
        c.next = c.day;
        return BytesOf(a[4], reinterpret_cast<uint8_t*>(&c.next) + c.offset, c.size);
    }
    case LogKind::Insert:
        return n == 3 && SignedOf(a[0], &c.index) && SignedOf(a[1], &c.count) && BytesOf(a[2], &c.day, kRs);
    case LogKind::Delete:
        if (n != 4 || !SignedOf(a[0], &c.index) || !SignedOf(a[1], &c.count) || !BytesOf(a[2], &c.day, kRs))
            return false;
        // Without a following day, next stays all zero and hasNext is what tells.
        c.hasNext = a[3] != "-";
        return !c.hasNext || BytesOf(a[3], &c.next, kRs);
    case LogKind::Import:
        return n == 9 && SignedOf(a[0], &c.count) && Unsigned(a[1], &c.added) && Unsigned(a[2], &c.removed) &&
               Unsigned(a[3], &c.changed) && SignedOf(a[4], &c.fragment) && IdOf(a[5], a[6], &c.backup) &&
               IdOf(a[7], a[8], &c.result);
    case LogKind::Undo:
        return n == 7 && Unsigned(a[0], &c.first) && Unsigned(a[1], &u) && (c.last = u, true) &&
               SignedOf(a[2], &c.count) && IdOf(a[3], a[4], &c.backup) && IdOf(a[5], a[6], &c.result);
    }
    return false;
}

}  // namespace ds
