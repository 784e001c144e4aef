// daystats-data-completion BASH ZSH FISH: writes the three completion files
// of daystats-data from its own command line, at build time.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <fstream>

#include "datatool/app.h"
#include "datatool/completion.h"

// What may escape is std::bad_alloc or a bug: an abort is the right end.
int main(int argc, char** argv) {  // NOLINT(bugprone-exception-escape)
    using namespace ds::datatool;
    if (argc != 4) {
        std::fprintf(stderr, "usage: daystats-data-completion BASH_FILE ZSH_FILE FISH_FILE\n");
        return 2;
    }
    CLI::App app;
    SetUpApp(app);
    const Shell shells[] = {Shell::Bash, Shell::Zsh, Shell::Fish};
    for (int i = 0; i < 3; ++i) {
        std::ofstream out(argv[i + 1], std::ios::binary | std::ios::trunc);
        out << CompletionScript(app, shells[i]);
        out.close();
        if (!out) {
            std::fprintf(stderr, "daystats-data-completion: cannot write %s\n", argv[i + 1]);
            return 1;
        }
    }
    return 0;
}
