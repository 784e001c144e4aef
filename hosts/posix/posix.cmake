# The terminal host on ncursesw and the two executables.
# The wide-character library only: the narrow one would garble code page 437.
find_path(DAYSTATS_CURSES_INCLUDE curses.h PATH_SUFFIXES ncursesw REQUIRED)
find_library(DAYSTATS_NCURSESW ncursesw REQUIRED)
find_library(DAYSTATS_TINFO NAMES tinfow tinfo)
set(DAYSTATS_CURSES_LIBS ${DAYSTATS_NCURSESW})
if(DAYSTATS_TINFO)
  list(APPEND DAYSTATS_CURSES_LIBS ${DAYSTATS_TINFO})
endif()

# The pure translations (characters, keys, colours), shared with the tests.
add_library(daystats_termmaps STATIC hosts/posix/terminal_maps.cpp)
target_include_directories(daystats_termmaps PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${DAYSTATS_CURSES_INCLUDE})
target_compile_definitions(daystats_termmaps PUBLIC NCURSES_WIDECHAR=1)
target_link_libraries(daystats_termmaps PUBLIC daystats_runtime)

# What the terminal shows and the bytes that change it, on terminfo alone.
add_library(daystats_wire STATIC hosts/posix/wire.cpp)
target_link_libraries(daystats_wire PUBLIC daystats_termmaps ${DAYSTATS_CURSES_LIBS})

add_library(daystats_terminal STATIC hosts/posix/terminal_host.cpp)
target_link_libraries(daystats_terminal PUBLIC daystats_wire daystats_program ${DAYSTATS_CURSES_LIBS})

add_executable(daystats hosts/posix/main.cpp)
add_executable(daystats-os2 hosts/posix/main.cpp)
target_compile_definitions(daystats-os2 PRIVATE DAYSTATS_OS2=1)
foreach(exe daystats daystats-os2)
  target_link_libraries(${exe} PRIVATE daystats_terminal)
endforeach()

# The host's classes need no run-time type information and it throws
# nothing, and nothing else in the program needs the C++ runtime: built
# without either, the executables load neither libstdc++ nor, through it,
# libm and libgcc_s. The sanitizers' vptr check wants the type information,
# so they keep it.
if(NOT DAYSTATS_SANITIZE AND NOT DAYSTATS_FUZZ)
  foreach(t daystats_wire daystats_terminal daystats daystats-os2)
    target_compile_options(${t} PRIVATE -fno-rtti -fno-exceptions)
  endforeach()
  foreach(exe daystats daystats-os2)
    target_link_options(${exe} PRIVATE -Wl,--as-needed)
  endforeach()
endif()
