// A small full-screen program for the harness's own tests: a box in colour,
// the name of each key read, and an exit status chosen by the last key.
#include <curses.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    initscr();
    raw();
    noecho();
    keypad(stdscr, TRUE);
    start_color();
    init_pair(1, COLOR_YELLOW, COLOR_BLUE);
    init_pair(2, COLOR_GREEN, COLOR_RED);
    bkgd(COLOR_PAIR(1));
    erase();
    box(stdscr, 0, 0);
    attron(COLOR_PAIR(2) | A_BOLD);
    mvaddstr(1, 2, "probe ready");
    attroff(COLOR_PAIR(2) | A_BOLD);
    mvprintw(2, 2, "args %d", argc - 1);
    if (argc > 1) mvaddstr(2, 10, argv[1]);
    const char* where = std::getenv("PROBE_MARK");
    if (where != nullptr) mvaddstr(3, 2, where);
    char cwd[200];
    if (getcwd(cwd, sizeof cwd) != nullptr) mvaddstr(4, 2, cwd);
    refresh();
    int count = 0;
    for (;;) {
        int ch = getch();
        if (ch == ERR) {
            endwin();
            return 9;  // the terminal went away
        }
        if (ch == 'q') break;
        if (ch == 'b') beep();
        ++count;
        move(6, 2);
        clrtoeol();
        mvprintw(6, 2, "key %d: %s", count, keyname(ch));
        box(stdscr, 0, 0);
        refresh();
    }
    endwin();
    std::printf("probe done after %d keys\n", count);
    return 7;
}
