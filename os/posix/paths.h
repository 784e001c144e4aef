// Paths as the board writes them, turned into paths of this host.
#pragma once
#include <cstddef>

namespace ds {

// Backslashes and slashes both separate; a leading "X:" stands for the
// directory in DAYSTATS_DRIVE_X; a component that does not exist as written
// is matched without regard to case. Returns 0 or a DOS code (3 for an unset
// drive). The result names what exists, or the path as written otherwise.
int ResolveDosPath(const char* dosPath, char* out, size_t cap);

// What the resolution asks of a file system: does this path exist, and is
// there an entry in `dir` equal to name[0..n) but for case (its real name
// is then copied over it). The call above asks this host's files.
struct PathProbe {
    bool (*exists)(const char* path);
    bool (*matchCase)(const char* dir, char* name, size_t n);
};
int ResolveDosPath(const char* dosPath, char* out, size_t cap, const PathProbe& probe);

}  // namespace ds
