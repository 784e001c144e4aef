/*
 * Sends text gathered by a caller to standard output or a named file: Open picks the stream, Flush
 * drains the caller's buffer in blocks, and Close reports the outcome.
 */
#include "datatool/output.h"

#include <cerrno>
#include <cstring>

namespace ds::datatool {

bool Output::Open(const std::string& path, std::string* error) {
    path_ = path;
    f_ = path.empty() ? stdout : std::fopen(path.c_str(), "wb");
    if (f_ == nullptr) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

Output::~Output() {
    if (f_ != nullptr && f_ != stdout) std::fclose(f_);
}

bool Output::Flush(std::string& buf, bool force) {
    if (!force && buf.size() < (1u << 16)) return true;
    // After one short write nothing more is written, and failed_ keeps the failure for Close.
    if (!failed_ && !buf.empty() && std::fwrite(buf.data(), 1, buf.size(), f_) != buf.size()) failed_ = true;
    buf.clear();
    return !failed_;
}

bool Output::Close(std::string* error) {
    bool ok = !failed_ && std::fflush(f_) == 0 && !std::ferror(f_);
    int e = errno;
    if (f_ != stdout) {
        if (std::fclose(f_) != 0) ok = false;
        if (!ok) std::remove(path_.c_str());
    }
    // Keeps the destructor from closing the stream again.
    f_ = nullptr;
    if (!ok) *error = (path_.empty() ? std::string("standard output") : path_) + ": " + std::strerror(e);
    return ok;
}

}  // namespace ds::datatool
