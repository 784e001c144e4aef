// The fuzz targets' operating-system layer: every file lives in memory, so
// an input costs no system call for the files the program opens. The
// program is the same; only os.h is implemented here (memory_os.cpp is
// linked into the fuzz targets in place of this host's file functions, so it
// must define every one of them, or the link fails; the environment comes
// from this host's env_posix.cpp as it is).
// Paths are resolved as on this host (platform/hosts/posix/paths.h), against
// the files here; relative ones against the process's working directory.
#pragma once
#include <set>
#include <string>
#include <string_view>

namespace ds::memfs {

// Absolute paths. Put makes the file's directories too.
void Put(const std::string& path, std::string_view bytes);
// False when there is no such file.
bool Get(const std::string& path, std::string* bytes);
// A file, or a directory and all beneath it; nothing when there is none.
void Remove(const std::string& path);
void MakeDirs(const std::string& path);
// The names of what is directly in `dir`.
std::set<std::string> List(const std::string& dir);
// Handles opened and not yet closed.
int OpenHandles();

}  // namespace ds::memfs
