// The fuzz targets' operating-system layer: every file lives in memory, so
// an input costs no system call for the files the program opens. The
// program is the same; only os.h is implemented here (memory_os.cpp is
// linked into the fuzz targets in place of this host's file functions, so it
// must define every one of them, or the link fails; the environment comes
// from this host's env_posix.cpp as it is).
// Paths are resolved as on this host (os/posix/paths.h), against
// the files here; relative ones against the working directory kept here.
// Once a file's name and buffer exist they are kept for the next file made,
// so that an input that writes the same files as the one before allocates
// nothing: libFuzzer then sees as many frees as allocations, and has no
// reason to run the input again looking for a leak.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace ds::memfs {

// Put makes the file's directories too.
void Put(std::string_view path, std::string_view bytes);
// False when there is no such file.
bool Get(std::string_view path, std::string* bytes);
// The file holds exactly `bytes`.
bool Holds(std::string_view path, std::string_view bytes);
// A file, or a directory and all beneath it; nothing when there is none.
void Remove(std::string_view path);
void MakeDirs(std::string_view path);
// The names of what is directly in `dir`, into `names`: in the same order
// while nothing is made or removed, and views of the names kept here, good
// for as long.
void List(std::string_view dir, std::vector<std::string_view>* names);
// Handles opened and not yet closed.
int OpenHandles();

// Relative paths resolve against `dir` until destruction.
class InDirectory {
  public:
    explicit InDirectory(std::string_view dir);
    ~InDirectory();
    InDirectory(const InDirectory&) = delete;
    InDirectory& operator=(const InDirectory&) = delete;

  private:
    char saved_[4096];
    size_t savedLen_;
};

}  // namespace ds::memfs
