// The program on a POSIX terminal, in the profile it was built for.
#include "core/startup.h"
#include "hosts/posix/terminal_host.h"

int main(int argc, char** argv) {
    static ds::TerminalHost host;
    ds::RunProgram(ds::BuiltProfile(), argc, argv, host);
}
