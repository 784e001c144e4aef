/*
 * Runs the whole program against scripted keys, with the Session overloads meeting in one helper,
 * and moves the process into another directory for the length of a scope.
 */
#include "support/session.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace ds::testing {

namespace {
SessionResult Run(ScriptHost& host, const Profile& profile, const std::string& tail, std::string_view keys) {
    // The keys must be in the host before the session starts, since RunSession returns only with
    // the result of the run.
    host.SetKeys(keys);
    return RunSession(profile, tail, host);
}
}  // namespace

SessionResult Session(const Board& b, ScriptHost& host, std::string_view keys, const Profile& profile) {
    return Run(host, profile, b.dir.path(), keys);
}

SessionResult Session(const Board& b, std::string_view keys, const Profile& profile) {
    ScriptHost host;
    return Run(host, profile, b.dir.path(), keys);
}

SessionResult Session(const Profile& profile, const std::string& tail, std::string_view keys) {
    ScriptHost host;
    return Run(host, profile, tail, keys);
}

InDirectory::InDirectory(const std::string& dir) : saved_(std::filesystem::current_path().string()) {
    std::error_code ec;
    std::filesystem::current_path(dir, ec);
    // A throw here means the destructor will not run, and none is needed: the failed change left
    // the directory as it was.
    if (ec) throw std::runtime_error("cannot change to " + dir + ": " + ec.message());
}

InDirectory::~InDirectory() {
    std::error_code ec;
    std::filesystem::current_path(saved_, ec);
    if (ec) {
        std::fprintf(stderr, "cannot change back to %s: %s\n", saved_.c_str(), ec.message().c_str());
        std::abort();
    }
}

}  // namespace ds::testing
