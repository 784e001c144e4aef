#include "memory_os.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string_view>
#include <vector>

#include "platform/hosts/posix/paths.h"
#include "platform/runtime/os.h"

namespace ds {

namespace {

std::map<std::string, std::string, std::less<>> g_files;
std::set<std::string, std::less<>> g_dirs{"/"};

struct Open {
    std::string* bytes = nullptr;  // nullptr: the slot is free
    int64_t pos = 0;
};
std::vector<Open> g_open;

// `p` made absolute and plain: no "." or ".." or repeated separators.
std::string Absolute(const char* p) {
    std::string in = p;
    if (in.empty() || in[0] != '/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd) == nullptr) std::abort();
        in = std::string(cwd) + "/" + in;
    }
    std::vector<std::string> parts;
    for (size_t i = 0; i < in.size();) {
        size_t j = in.find('/', i);
        if (j == std::string::npos) j = in.size();
        std::string c = in.substr(i, j - i);
        if (c == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!c.empty() && c != ".") {
            parts.push_back(c);
        }
        i = j + 1;
    }
    std::string out;
    for (const auto& c : parts) out += "/" + c;
    return out.empty() ? "/" : out;
}

std::string Parent(const std::string& abs) {
    size_t at = abs.rfind('/');
    return at == 0 ? "/" : abs.substr(0, at);
}

// Most paths the program builds are absolute and plain already: those are
// looked up as they are, with no copy.
bool Plain(std::string_view p) {
    return !p.empty() && p[0] == '/' && p.find("//") == std::string_view::npos &&
           p.find("/.") == std::string_view::npos && (p.size() == 1 || p.back() != '/');
}

bool Exists(const char* p) {
    if (Plain(p)) return g_dirs.find(std::string_view(p)) != g_dirs.end() || g_files.find(std::string_view(p)) != g_files.end();
    std::string a = Absolute(p);
    return g_dirs.count(a) > 0 || g_files.count(a) > 0;
}

bool SameIgnoringCase(const std::string& a, const char* b, size_t n) {
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

bool MatchCase(const char* dir, char* name, size_t n) {
    std::string d = Absolute(dir[0] ? dir : ".");
    if (g_dirs.count(d) == 0) return false;
    for (const std::string& entry : memfs::List(d))
        if (SameIgnoringCase(entry, name, n)) {
            std::memcpy(name, entry.data(), n);
            return true;
        }
    return false;
}

constexpr PathProbe kProbe = {Exists, MatchCase};

Open* Handle(OsHandle h) {
    if (h < 0 || static_cast<size_t>(h) >= g_open.size() || g_open[static_cast<size_t>(h)].bytes == nullptr)
        return nullptr;
    return &g_open[static_cast<size_t>(h)];
}

}  // namespace

namespace memfs {

void MakeDirs(const std::string& path) {
    for (std::string a = Absolute(path.c_str()); g_dirs.insert(a).second && a != "/";) a = Parent(a);
}

void Put(const std::string& path, std::string_view bytes) {
    std::string a = Absolute(path.c_str());
    MakeDirs(Parent(a));
    g_files[a].assign(bytes.data(), bytes.size());
}

bool Get(const std::string& path, std::string* bytes) {
    auto it = g_files.find(Absolute(path.c_str()));
    if (it == g_files.end()) return false;
    *bytes = it->second;
    return true;
}

void Remove(const std::string& path) {
    std::string a = Absolute(path.c_str());
    for (const Open& o : g_open)
        if (o.bytes != nullptr && g_files.count(a) && o.bytes == &g_files[a]) std::abort();  // still open
    g_files.erase(a);
    const std::string below = a + "/";
    for (auto it = g_files.lower_bound(below); it != g_files.end() && it->first.compare(0, below.size(), below) == 0;)
        it = g_files.erase(it);
    for (auto it = g_dirs.lower_bound(below); it != g_dirs.end() && it->compare(0, below.size(), below) == 0;)
        it = g_dirs.erase(it);
    if (a != "/") g_dirs.erase(a);
}

std::set<std::string> List(const std::string& dir) {
    const std::string d = Absolute(dir.c_str());
    const std::string below = d == "/" ? "/" : d + "/";
    std::set<std::string> names;
    auto add = [&](const std::string& p) {
        if (p.size() > below.size() && p.compare(0, below.size(), below) == 0 && p.find('/', below.size()) == std::string::npos)
            names.insert(p.substr(below.size()));
    };
    for (const auto& [p, bytes] : g_files) add(p);
    for (const auto& p : g_dirs) add(p);
    return names;
}

int OpenHandles() {
    int n = 0;
    for (const Open& o : g_open) n += o.bytes != nullptr;
    return n;
}

}  // namespace memfs

int OsOpen(const char* path, OpenMode, bool, OsHandle* out, int* api) {
    *out = kNoHandle;
    *api = 0;
    char real[4096];
    int rc = ResolveDosPath(path, real, sizeof real, kProbe);
    if (rc != 0) return rc;
    const std::string a = Absolute(real);
    if (g_dirs.count(a)) return kErrAccessDenied;  // no regular file
    auto it = g_files.find(a);
    if (it == g_files.end()) {
        // A file where a directory should be reads as "path not found".
        for (std::string p = Parent(a); p != "/"; p = Parent(p))
            if (g_files.count(p)) return kErrPathNotFound;
        return kErrFileNotFound;
    }
    size_t slot = 0;
    while (slot < g_open.size() && g_open[slot].bytes != nullptr) ++slot;
    if (slot == g_open.size()) g_open.emplace_back();
    g_open[slot] = {&it->second, 0};
    *out = static_cast<OsHandle>(slot);
    return 0;
}

ShareLockResult OsTryShareLock(OsHandle, ShareLock, int* api) {
    *api = 0;
    return ShareLockResult::Taken;  // one process: nobody else to bar
}

int OsReadAt(OsHandle h, int64_t pos, void* buf, size_t n, size_t* got, int* api) {
    *got = 0;
    *api = 0;
    Open* o = Handle(h);
    if (o == nullptr) return kErrFileNotOpen;
    const auto size = static_cast<int64_t>(o->bytes->size());
    if (pos < size) {
        *got = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), size - pos));
        std::memcpy(buf, o->bytes->data() + pos, *got);
    }
    return 0;
}

int OsWriteAt(OsHandle h, int64_t pos, const void* buf, size_t n, int* api) {
    *api = 0;
    Open* o = Handle(h);
    if (o == nullptr) return kErrFileNotOpen;
    const auto end = static_cast<size_t>(pos) + n;
    if (o->bytes->size() < end) o->bytes->resize(end, '\0');
    std::memcpy(o->bytes->data() + pos, buf, n);
    return 0;
}

int OsRead(OsHandle h, void* buf, size_t n, size_t* got, int* api) {
    Open* o = Handle(h);
    if (o == nullptr) {
        *got = 0;
        *api = 0;
        return kErrFileNotOpen;
    }
    int rc = OsReadAt(h, o->pos, buf, n, got, api);
    o->pos += static_cast<int64_t>(*got);
    return rc;
}

int OsWrite(OsHandle h, const void* buf, size_t n, int* api) {
    Open* o = Handle(h);
    if (o == nullptr) {
        *api = 0;
        return kErrFileNotOpen;
    }
    int rc = OsWriteAt(h, o->pos, buf, n, api);
    if (rc == 0) o->pos += static_cast<int64_t>(n);
    return rc;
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
    *size = static_cast<int64_t>(o->bytes->size());
    return 0;
}

int OsTruncate(OsHandle h, int64_t pos, int* api) {
    *api = 0;
    Open* o = Handle(h);
    if (o == nullptr) return kErrFileNotOpen;
    o->bytes->resize(static_cast<size_t>(pos), '\0');
    return 0;
}

int OsClose(OsHandle h, int* api) {
    *api = 0;
    Open* o = Handle(h);
    if (o == nullptr) return kErrFileNotOpen;
    o->bytes = nullptr;
    return 0;
}

// Nothing in memory can be run: a program that resolves is still "not found".
int OsRunProgram(const char* path, int* api) {
    *api = 0;
    char real[4096];
    int rc = ResolveDosPath(path, real, sizeof real, kProbe);
    return rc != 0 ? rc : kErrFileNotFound;
}

}  // namespace ds
