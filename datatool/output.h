// What a subcommand writes: standard output, a device or FIFO written as it
// goes, or a regular file written beside its final name and renamed in only
// when complete, so that a failed or interrupted run leaves a file that was
// there as it was. Never one of the board's files.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace ds::datatool {

class Output {
  public:
    Output() = default;
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    ~Output();  // a file never committed is removed

    // `path` empty or "-": standard output. Refused before anything is opened
    // for writing when it is the same file as one of `boardFiles`
    // (BoardFilePaths()). 0, or the exit status with *error.
    int Open(const std::string& path, const std::vector<std::string>& boardFiles, std::string* error);
    // The same for a writer that opens the file by its name itself (SQLite):
    // only a regular file, its temporary name then in written(), which that
    // writer fills and closes before Close(). Standard output, a device or a
    // FIFO is refused (kStatusUsage).
    int OpenNamed(const std::string& path, const std::vector<std::string>& boardFiles, std::string* error);
    const std::string& written() const { return temp_; }
    // Writes out and clears `buf` once it has grown past a block, or always with force.
    bool Flush(std::string& buf, bool force = false);
    // Flushed and, for a regular file, renamed over its final name; false
    // (and nothing renamed) when anything failed.
    bool Close(std::string* error);

  private:
    enum class Kind { None, Stdout, Direct, Replacement };
    // The platform's half (replace_posix.cpp, replace_windows.cpp).
    bool OpenFile(std::string* error);
    void BinaryStdout();  // the same bytes as a file gets, no CR added
    bool WriteFile(const char* p, size_t n);  // false with reason_
    bool CommitFile(std::string* error);
    void DiscardFile();

    Kind kind_ = Kind::None;
    std::string path_;    // as given, for messages
    std::string final_;   // where it lands, links followed
    std::string temp_;    // the file written, while it has a name
    intptr_t handle_ = -1;
    uint32_t mode_ = 0;   // what the final file is given
    std::string reason_;  // the system's words for the first failed write
    bool failed_ = false;
    bool named_ = false;  // the temporary file has a name from the start
};

}  // namespace ds::datatool
