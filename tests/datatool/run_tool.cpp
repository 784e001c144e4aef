/*
 * Runs a program to its end as a child process, with its input, output and error output bound to
 * files in a temporary directory, then returns both texts and its status; RunTool does this for
 * the built tool. With files instead of pipes the child cannot block on a full pipe while the
 * parent waits. The output is read only after the wait, while the directory is still in scope.
 */
#include "datatool/run_tool.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "support/fixtures.h"

namespace ds::testing {

namespace {

std::string Slurp(const std::string& f) {
    std::ifstream in(f, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

ToolResult RunTool(const std::vector<std::string>& args, const std::vector<std::string>& env,
                   const std::string& stdinText) {
    return RunProgram(kTool, args, env, stdinText);
}

ToolResult RunProgram(const std::string& exe, const std::vector<std::string>& args,
                      const std::vector<std::string>& env, const std::string& stdinText) {
    TempDir tmp;
    std::string outFile = tmp.File("out"), errFile = tmp.File("err"), inFile = tmp.File("in");
    {
        std::ofstream in(inFile, std::ios::binary);
        in << stdinText;
    }
    pid_t pid = fork();
    if (pid == 0) {
        int in = open(inFile.c_str(), O_RDONLY);
        int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // putenv keeps the pointer, not a copy; the strings in env last until execv replaces the
        // process.
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> argv{const_cast<char*>(exe.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        // Reached only if execv fails. _exit does not write out stdio buffers copied from the
        // parent.
        _exit(127);
    }
    ToolResult r;
    int st = 0;
    while (waitpid(pid, &st, 0) < 0) {
    }
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    r.out = Slurp(outFile);
    r.err = Slurp(errFile);
    return r;
}

}  // namespace ds::testing
