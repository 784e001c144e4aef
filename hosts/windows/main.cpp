// The Windows console executables. One source, two programs: the profile is
// fixed at compile time.
#include "core/startup.h"
#include "hosts/windows/console_host.h"

int main(int argc, char** argv) {
    static ds::ConsoleHost host;
    ds::RunProgram(ds::BuiltProfile(), argc, argv, host);
}
