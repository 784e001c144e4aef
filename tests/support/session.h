// Whole runs of the program on a scripted host, and a working directory held
// for the length of one.
#pragma once
#include <string>
#include <string_view>

#include "hosts/script/script_host.h"
#include "runtime/profile.h"
#include "support/fixtures.h"

namespace ds::testing {

// One run of `profile` on the board's own directory, typing `keys`, on
// `host` or a fresh script host.
SessionResult Session(const Board& b, ScriptHost& host, std::string_view keys, const Profile& profile = kDosProfile);
SessionResult Session(const Board& b, std::string_view keys, const Profile& profile = kDosProfile);
// The same on any command tail.
SessionResult Session(const Profile& profile, const std::string& tail, std::string_view keys = {});

// The process's working directory is `dir` until destruction, where the
// program looks for HELP.DAT. Failing to come back aborts: nothing after it
// could trust a relative path.
class InDirectory {
  public:
    explicit InDirectory(const std::string& dir);
    ~InDirectory();
    InDirectory(const InDirectory&) = delete;
    InDirectory& operator=(const InDirectory&) = delete;

  private:
    std::string saved_;
};

}  // namespace ds::testing
