// mkdemo DIR: writes the demo board into DIR (see data/demo_board.h).
#include <cstdio>
#include <string>

#include "data/demo_board.h"

int main(int argc, char** argv) {
    // Exit status 2 means a wrong command line, with nothing written; 1 means the board could not
    // be completed, with the reason on stderr.
    if (argc != 2) {
        std::fprintf(stderr, "usage: mkdemo DIR\n");
        return 2;
    }
    std::string error;
    if (!ds::demo::WriteDemoBoard(argv[1], &error)) {
        std::fprintf(stderr, "mkdemo: %s\n", error.c_str());
        return 1;
    }
    std::printf("demo board written: %s/BOARD/CONFIG.MV, %s/BOARD/DATA/HISTORY.DAT (%d days), %s/HELP.DAT\n",
                argv[1], argv[1], ds::demo::kDemoDays, argv[1]);
    return 0;
}
