// The anchor of the start-up benchmark: the least an ncursesw program can do
// to show a given screen. It reads the cells from a file (made by
// startup_time), paints them in one refresh, waits for a key and ends.
// Plain C library and curses calls only, so nothing but libc and ncursesw is
// loaded.
#include <curses.h>
#include <fcntl.h>
#include <unistd.h>

#include <clocale>
#include <cstdint>

#include "bench/bare_cells.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    static bench::BareScreen s;
    int fd = open(argv[1], O_RDONLY);
    if (fd < 0 || read(fd, &s, sizeof s) != static_cast<ssize_t>(sizeof s)) return 2;
    close(fd);
    std::setlocale(LC_ALL, "");
    if (newterm(nullptr, stdout, stdin) == nullptr) return 1;
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    start_color();
    bool defaults = false;
    for (const auto& row : s.cells)
        for (const bench::BareCell& c : row) defaults = defaults || c.fg < 0 || c.bg < 0;
    // Cells in the terminal's own colours.
    if (defaults) use_default_colors();
    static short fgOf[256], bgOf[256];
    int pairs = 1;
    static cchar_t row[bench::kBareCols];
    for (int y = 0; y < bench::kBareRows; ++y) {
        for (int x = 0; x < bench::kBareCols; ++x) {
            const bench::BareCell& c = s.cells[y][x];
            int pair = 1;
            while (pair < pairs && (fgOf[pair] != c.fg || bgOf[pair] != c.bg)) ++pair;
            if (pair == pairs && pairs < 256) {
                fgOf[pair] = c.fg;
                bgOf[pair] = c.bg;
                init_pair(static_cast<short>(pair), c.fg, c.bg);
                ++pairs;
            }
            wchar_t w[2] = {static_cast<wchar_t>(c.glyph), 0};
            setcchar(&row[x], w, (c.blink ? A_BLINK : A_NORMAL) | (c.bold ? A_BOLD : A_NORMAL), static_cast<short>(pair),
                     nullptr);
        }
        mvadd_wchnstr(y, 0, row, bench::kBareCols);
    }
    move(s.cursorY, s.cursorX);
    refresh();
    getch();
    endwin();
    return 0;
}
