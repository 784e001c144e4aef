/*
 * Carries a subcommand's output from opening to its end, over file operations that each system
 * supplies. Opening settles whether bytes go to standard output, straight to a device, or to a
 * temporary file; flushing follows that choice, and closing either commits or discards. The first
 * failed write is remembered, so later flushes write nothing and the close reports it. A file
 * still open at destruction is discarded.
 */
#include "datatool/output.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "datatool/commands.h"
#include "datatool/replace.h"

namespace ds::datatool {

int Output::Open(const std::string& path, const std::vector<std::string>& boardFiles, std::string* error) {
    path_ = path;
    if (path.empty() || path == "-") {
        kind_ = Kind::Stdout;
        BinaryStdout();
        return 0;
    }
    for (const std::string& f : boardFiles) {
        // Tested before OpenFile(), so a refusal leaves nothing behind to remove.
        if (SameFile(path, f)) {
            *error = HostForm(path) + " is " + HostForm(f) + ", one of the board's files: nothing was written";
            return kStatusUsage;
        }
    }
    if (!FinalPath(path, &final_, error)) {
        *error = HostForm(path) + ": " + *error;
        return kStatusIo;
    }
    return OpenFile(error) ? 0 : kStatusIo;
}

int Output::OpenNamed(const std::string& path, const std::vector<std::string>& boardFiles, std::string* error) {
    named_ = true;
    // Before any open: a FIFO's would wait for a reader.
    std::error_code ec;
    auto type = std::filesystem::status(path, ec).type();
    if (type != std::filesystem::file_type::not_found && type != std::filesystem::file_type::regular &&
        type != std::filesystem::file_type::directory && path != "-" && !path.empty()) {
        *error = HostForm(path) + ": not a regular file, which a database must be";
        return kStatusUsage;
    }
    if (int status = Open(path, boardFiles, error)) return status;
    // "-" and an empty path passed the test above, but give no name to open and end below.
    if (kind_ == Kind::Replacement && !temp_.empty()) return 0;
    if (kind_ == Kind::Direct) DiscardFile();
    kind_ = Kind::None;
    *error = HostForm(path) + ": not a regular file, which a database must be";
    return kStatusUsage;
}

Output::~Output() {
    if (kind_ == Kind::Direct || kind_ == Kind::Replacement) DiscardFile();
}

bool Output::Flush(std::string& buf, bool force) {
    // Below 65536 bytes the caller's buffer simply keeps growing, unless forced.
    if (!force && buf.size() < (1u << 16)) return true;
    if (!failed_ && !buf.empty()) {
        if (kind_ == Kind::Stdout) {
            failed_ = std::fwrite(buf.data(), 1, buf.size(), stdout) != buf.size();
            if (failed_) reason_ = std::strerror(errno);
        } else {
            failed_ = !WriteFile(buf.data(), buf.size());
        }
    }
    // Cleared even after a failure, so a caller that goes on doesn't pile up memory.
    buf.clear();
    return !failed_;
}

bool Output::Close(std::string* error) {
    if (kind_ == Kind::Stdout) {
        kind_ = Kind::None;
        if (!failed_ && std::fflush(stdout) != 0) {
            failed_ = true;
            reason_ = std::strerror(errno);
        }
        if (failed_) *error = "standard output: " + reason_;
        return !failed_;
    }
    if (failed_) {
        DiscardFile();
        kind_ = Kind::None;
        *error = HostForm(path_) + ": " + reason_;
        return false;
    }
    bool ok = CommitFile(error);
    // With no kind left, the destructor has nothing to discard.
    kind_ = Kind::None;
    return ok;
}

}  // namespace ds::datatool
