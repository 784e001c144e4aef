#include "memory_os.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "os/posix/paths.h"
#include "os/os.h"

namespace ds {

namespace {

constexpr size_t kPathMax = 4096;

// A path made absolute and plain: no "." or ".." or repeated separators.
// Built in place, as the program's own paths are, with nothing allocated.
struct Path {
    char at[kPathMax];
    size_t n = 0;  // 0: the root
    std::string_view View() const { return n == 0 ? std::string_view("/") : std::string_view(at, n); }
    // The components of `in`, from here.
    void Add(std::string_view in) {
        for (size_t i = 0; i < in.size();) {
            size_t j = in.find('/', i);
            if (j == std::string_view::npos) j = in.size();
            const std::string_view c = in.substr(i, j - i);
            if (c == "..") {
                while (n > 0 && at[--n] != '/') {
                }
            } else if (!c.empty() && c != ".") {
                if (n + 1 + c.size() >= kPathMax) std::abort();
                at[n++] = '/';
                std::memcpy(at + n, c.data(), c.size());
                n += c.size();
            }
            i = j + 1;
        }
    }
};

Path& WorkingDirectory() {
    static Path cwd = [] {
        char real[kPathMax];
        if (getcwd(real, sizeof real) == nullptr) std::abort();
        Path p;
        p.Add(real);
        return p;
    }();
    return cwd;
}

std::string_view Parent(std::string_view abs) {
    const size_t at = abs.rfind('/');
    return at == 0 ? std::string_view("/") : abs.substr(0, at);
}

// A file or a directory. A removed one stays, not live, its name and buffer
// kept for the next one made. The root is the first.
struct Entry {
    std::string path;
    size_t hash = 0;  // of the path, looked at before the path itself
    size_t parent = 0;  // the index of the directory it is in (the root's: its own)
    size_t nameAt = 1;  // where its name in that directory starts in `path`
    std::string bytes;
    bool dir = false;
    bool live = false;
};

size_t Hash(std::string_view path) { return std::hash<std::string_view>{}(path); }
constexpr size_t kMaxEntries = 64;
Entry g_entries[kMaxEntries];  // open handles point into it
size_t g_entryCount = 0;

std::span<Entry> Entries() {
    if (g_entryCount == 0) {
        g_entries[0] = {"/", Hash("/"), 0, 1, {}, true, true};
        g_entryCount = 1;
    }
    return {g_entries, g_entryCount};
}

// The live entry spelled `abs`.
Entry* Named(std::string_view abs) {
    const size_t hash = Hash(abs);
    for (Entry& e : Entries())
        if (e.hash == hash && e.live && e.path == abs) return &e;
    return nullptr;
}

// `in` made absolute and plain in `buf`.
std::string_view Normal(std::string_view in, Path* buf) {
    buf->n = 0;
    if (in.empty() || in[0] != '/') {
        const Path& cwd = WorkingDirectory();
        std::memcpy(buf->at, cwd.at, cwd.n);
        buf->n = cwd.n;
    }
    buf->Add(in);
    return buf->View();
}

// The entry `in` names, and in `abs` its absolute and plain spelling (in
// `buf` unless `in` is spelled so already, as what the program opens mostly
// is); nullptr when there is none.
Entry* Lookup(std::string_view in, Path* buf, std::string_view* abs = nullptr) {
    if (Entry* e = Named(in)) {
        if (abs != nullptr) *abs = in;
        return e;
    }
    const std::string_view a = Normal(in, buf);
    if (abs != nullptr) *abs = a;
    return a == in ? nullptr : Named(a);
}

bool IsDir(const Entry* e) { return e != nullptr && e->dir; }
bool IsFile(const Entry* e) { return e != nullptr && !e->dir; }

// Made in a directory that is there.
Entry& Make(std::string_view abs, bool dir) {
    const Entry* up = Named(Parent(abs));
    if (up == nullptr) std::abort();
    const auto parent = static_cast<size_t>(up - g_entries);
    Entry* spare = nullptr;
    for (Entry& e : Entries()) {
        if (e.live) continue;
        if (e.path == abs) {
            spare = &e;
            break;
        }
        if (spare == nullptr) spare = &e;
    }
    if (spare == nullptr) {
        if (g_entryCount == kMaxEntries) std::abort();
        spare = &g_entries[g_entryCount++];
        spare->bytes.reserve(64);  // on the heap from the start: growing it frees what it replaces
    }
    spare->path.assign(abs);
    spare->hash = Hash(abs);
    spare->parent = parent;
    spare->nameAt = abs.rfind('/') + 1;
    spare->bytes.clear();
    spare->dir = dir;
    spare->live = true;
    return *spare;
}

struct Open {
    Entry* file = nullptr;  // nullptr: the slot is free
    int64_t pos = 0;
};
std::vector<Open> g_open;

bool Exists(const char* p) {
    Path buf;
    return Lookup(p, &buf) != nullptr;
}

// The name of `e` in its directory, and whether it is directly in `dir`
// (not the root, which is its own parent).
std::string_view NameOf(const Entry& e) { return std::string_view(e.path).substr(e.nameAt); }
bool DirectlyIn(const Entry& e, const Entry* dir) {
    return e.live && &e != g_entries && dir != nullptr && &g_entries[e.parent] == dir;
}

bool SameIgnoringCase(std::string_view a, const char* b, size_t n) {
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

// As a directory listing would find it: the first in name order.
bool MatchCase(const char* dir, char* name, size_t n) {
    Path dBuf;
    const Entry* d = Lookup(dir[0] ? dir : ".", &dBuf);
    if (!IsDir(d)) return false;
    std::string_view best;
    for (const Entry& e : Entries())
        if (DirectlyIn(e, d)) {
            const std::string_view name_ = NameOf(e);
            if (SameIgnoringCase(name_, name, n) && (best.empty() || name_ < best)) best = name_;
        }
    if (best.empty()) return false;
    std::memcpy(name, best.data(), n);
    return true;
}

constexpr PathProbe kProbe = {Exists, MatchCase};

Open* Handle(OsHandle h) {
    const auto at = static_cast<size_t>(h);  // a negative one is past the end
    return at < g_open.size() && g_open[at].file != nullptr ? &g_open[at] : nullptr;
}

void MakeDirsAbsolute(std::string_view a) {
    if (IsDir(Named(a))) return;  // the root always is
    MakeDirsAbsolute(Parent(a));
    Make(a, true);
}

}  // namespace

namespace memfs {

void MakeDirs(std::string_view path) {
    Path aBuf;
    MakeDirsAbsolute(Normal(path, &aBuf));
}

void Put(std::string_view path, std::string_view bytes) {
    Path aBuf;
    std::string_view a;
    Entry* f = Lookup(path, &aBuf, &a);
    if (!IsFile(f)) {
        MakeDirsAbsolute(Parent(a));
        f = &Make(a, false);
    }
    f->bytes.assign(bytes);
}

bool Get(std::string_view path, std::string* bytes) {
    Path aBuf;
    const Entry* f = Lookup(path, &aBuf);
    if (!IsFile(f)) return false;
    *bytes = f->bytes;
    return true;
}

bool Holds(std::string_view path, std::string_view bytes) {
    Path aBuf;
    const Entry* f = Lookup(path, &aBuf);
    return IsFile(f) && f->bytes == bytes;
}

void Remove(std::string_view path) {
    Path aBuf;
    std::string_view p;
    Lookup(path, &aBuf, &p);
    const size_t below = p == "/" ? 1 : p.size() + 1;
    for (Entry& e : Entries().subspan(1)) {  // not the root
        if (!e.live) continue;
        const bool under = e.path.size() > below && std::string_view(e.path).substr(0, p.size()) == p &&
                           e.path[below - 1] == '/';
        if (!under && e.path != p) continue;
        for (const Open& o : g_open)
            if (o.file == &e) std::abort();  // still open
        e.live = false;
    }
}

void List(std::string_view dir, std::vector<std::string_view>* names) {
    Path dBuf;
    const Entry* d = Lookup(dir, &dBuf);
    names->clear();
    for (const Entry& e : Entries())
        if (DirectlyIn(e, d)) names->push_back(NameOf(e));
}

int OpenHandles() {
    int n = 0;
    for (const Open& o : g_open) n += o.file != nullptr;
    return n;
}

InDirectory::InDirectory(std::string_view dir) {
    const Path& cwd = WorkingDirectory();
    std::memcpy(saved_, cwd.at, cwd.n);
    savedLen_ = cwd.n;
    Path aBuf;
    std::string_view a;
    Lookup(dir, &aBuf, &a);  // a directory there is spelled plain already
    Path& now = WorkingDirectory();
    now.n = a == "/" ? 0 : a.size();
    std::memcpy(now.at, a.data(), now.n);
}

InDirectory::~InDirectory() {
    Path& cwd = WorkingDirectory();
    std::memcpy(cwd.at, saved_, savedLen_);
    cwd.n = savedLen_;
}

}  // namespace memfs

int OsOpen(const char* path, OpenMode, bool, OsHandle* out, int* api) {
    *out = kNoHandle;
    *api = 0;
    char real[4096];
    int rc = ResolveDosPath(path, real, sizeof real, kProbe);
    if (rc != 0) return rc;
    Path aBuf;
    std::string_view a;
    Entry* f = Lookup(real, &aBuf, &a);
    if (IsDir(f)) return kErrAccessDenied;  // no regular file
    if (f == nullptr) {
        // A file where a directory should be reads as "path not found".
        for (std::string_view p = Parent(a); p != "/"; p = Parent(p))
            if (IsFile(Named(p))) return kErrPathNotFound;
        return kErrFileNotFound;
    }
    size_t slot = 0;
    while (slot < g_open.size() && g_open[slot].file != nullptr) ++slot;
    if (slot == g_open.size()) g_open.emplace_back();
    g_open[slot] = {f, 0};
    *out = static_cast<OsHandle>(slot);
    return 0;
}

ShareLockResult OsTryShareLock(OsHandle, ShareLock, int* api) {
    *api = 0;
    return ShareLockResult::Taken;  // one process: nobody else to bar
}

// What is there of n bytes at `pos`, into buf.
static size_t ReadFrom(const Open& o, int64_t pos, void* buf, size_t n) {
    const std::string& bytes = o.file->bytes;
    if (pos >= static_cast<int64_t>(bytes.size())) return 0;
    const size_t got = std::min(n, bytes.size() - static_cast<size_t>(pos));
    std::memcpy(buf, bytes.data() + pos, got);
    return got;
}

static void WriteTo(const Open& o, int64_t pos, const void* buf, size_t n) {
    std::string& bytes = o.file->bytes;
    const auto end = static_cast<size_t>(pos) + n;
    if (bytes.size() < end) bytes.resize(end, '\0');
    std::memcpy(bytes.data() + pos, buf, n);
}

int OsReadAt(OsHandle h, int64_t pos, void* buf, size_t n, size_t* got, int* api) {
    *got = 0;
    *api = 0;
    const Open* o = Handle(h);
    if (o == nullptr) return kErrFileNotOpen;
    *got = ReadFrom(*o, pos, buf, n);
    return 0;
}

int OsWriteAt(OsHandle h, int64_t pos, const void* buf, size_t n, int* api) {
    *api = 0;
    const Open* o = Handle(h);
    if (o == nullptr) return kErrFileNotOpen;
    WriteTo(*o, pos, buf, n);
    return 0;
}

int OsWriteAt2(OsHandle h, int64_t pos, const void* a, size_t na, const void* b, size_t nb, int* api) {
    if (int rc = OsWriteAt(h, pos, a, na, api)) return rc;
    return OsWriteAt(h, pos + static_cast<int64_t>(na), b, nb, api);
}

int OsRead(OsHandle h, void* buf, size_t n, size_t* got, int* api) {
    *got = 0;
    *api = 0;
    Open* o = Handle(h);
    if (o == nullptr) return kErrFileNotOpen;
    *got = ReadFrom(*o, o->pos, buf, n);
    o->pos += static_cast<int64_t>(*got);
    return 0;
}

int OsWrite(OsHandle h, const void* buf, size_t n, int* api) {
    *api = 0;
    Open* o = Handle(h);
    if (o == nullptr) return kErrFileNotOpen;
    WriteTo(*o, o->pos, buf, n);
    o->pos += static_cast<int64_t>(n);
    return 0;
}

int OsCheckWriteLimit(int64_t, int* api) {
    *api = 0;
    return 0;
}

// Memory is never full.
int OsReserve(OsHandle h, int64_t, int64_t, int* api) {
    *api = 0;
    return Handle(h) == nullptr ? kErrFileNotOpen : 0;
}

// One process, no locks, no directories opened: a missing name or a refusal.
const char* OsOpenFailure(int code, int) {
    return code == kErrFileNotFound || code == kErrPathNotFound ? "not found" : "permission denied";
}

void OsShownPath(const char* path, char* out, size_t cap) {
    if (cap > 0) std::snprintf(out, cap, "%s", path);
}

// One process, and no rename: a name always stays with its file.
bool OsReplaced(const char*, OsHandle) { return false; }

int OsSeek(OsHandle h, int64_t pos, int* api) {
    *api = 0;
    Open* o = Handle(h);
    if (o == nullptr) return kErrFileNotOpen;
    if (pos < 0) return 131;
    o->pos = pos;
    return 0;
}

int OsSize(OsHandle h, int64_t* size, int* api) {
    *api = 0;
    *size = 0;
    Open* o = Handle(h);
    if (o == nullptr) return kErrFileNotOpen;
    *size = static_cast<int64_t>(o->file->bytes.size());
    return 0;
}

int OsTruncate(OsHandle h, int64_t pos, int* api) {
    *api = 0;
    Open* o = Handle(h);
    if (o == nullptr) return kErrFileNotOpen;
    o->file->bytes.resize(static_cast<size_t>(pos), '\0');
    return 0;
}

int OsClose(OsHandle h, int* api) {
    *api = 0;
    Open* o = Handle(h);
    if (o == nullptr) return kErrFileNotOpen;
    o->file = nullptr;
    return 0;
}

// One process: nobody else to bar.
int OsLockByte(OsHandle, int64_t, bool, int* api) {
    *api = 0;
    return 0;
}

int OsUnlockByte(OsHandle, int64_t, int* api) {
    *api = 0;
    return 0;
}

int OsOpenWorkFile(const char* path, bool create, OsHandle* out, int* api) {
    *out = kNoHandle;
    *api = 0;
    char real[4096];
    int rc = ResolveDosPath(path, real, sizeof real, kProbe);
    if (rc != 0) return rc;
    Path aBuf;
    std::string_view a;
    if (create && Lookup(real, &aBuf, &a) == nullptr) {
        if (!IsDir(Named(Parent(a)))) return kErrPathNotFound;
        Make(a, false);
    }
    return OsOpen(real, OpenMode::ReadWrite, false, out, api);
}

// The entry goes at once; a handle still open on it reads what it had.
int OsRemove(const char* path, int* api) {
    *api = 0;
    char real[4096];
    int rc = ResolveDosPath(path, real, sizeof real, kProbe);
    if (rc != 0) return rc;
    Path aBuf;
    Entry* f = Lookup(real, &aBuf);
    if (!IsFile(f)) return kErrFileNotFound;
    f->live = false;
    return 0;
}

int OsRename(const char* from, const char* to, int* api) {
    *api = 0;
    char a[4096], b[4096];
    int rc = ResolveDosPath(from, a, sizeof a, kProbe);
    if (rc == 0) rc = ResolveDosPath(to, b, sizeof b, kProbe);
    if (rc != 0) return rc;
    Path aBuf, bBuf;
    std::string_view bAbs;
    Entry* f = Lookup(a, &aBuf);
    if (!IsFile(f)) return kErrFileNotFound;
    Entry* t = Lookup(b, &bBuf, &bAbs);
    if (t == nullptr) {
        if (!IsDir(Named(Parent(bAbs)))) return kErrPathNotFound;
        t = &Make(bAbs, false);
        f = Lookup(a, &aBuf);  // Make may have moved nothing, but look again
    }
    if (t == f) return 0;
    t->bytes.swap(f->bytes);
    f->bytes.clear();
    f->live = false;
    return 0;
}

// No program of the family was killed in memory.
int OsRemoveLeftovers(const char*, const char*, const char*) { return 0; }

// Memory has no disk to reach.
int OsSyncData(OsHandle h, int* api) {
    *api = 0;
    return Handle(h) == nullptr ? kErrFileNotOpen : 0;
}

int OsSyncDirectoryOf(const char*, int* api) {
    *api = 0;
    return 0;
}

bool OsNames(const char* path, OsHandle h) {
    char real[4096];
    Path aBuf;
    const Open* o = Handle(h);
    return o != nullptr && ResolveDosPath(path, real, sizeof real, kProbe) == 0 && Lookup(real, &aBuf) == o->file;
}

// No signals reach a fuzzer's run.
void OsHoldSignals() {}
void OsReleaseSignals() {}

// Nothing in memory can be run: a program that resolves is still "not found".
int OsRunProgram(const char* path, int* api) {
    *api = 0;
    char real[4096];
    int rc = ResolveDosPath(path, real, sizeof real, kProbe);
    return rc != 0 ? rc : kErrFileNotFound;
}

}  // namespace ds
