# The demo board's generator and the text screenshot of README; the
# manual and the install rules.
add_executable(mkdemo tools/mkdemo.cpp)
target_link_libraries(mkdemo PRIVATE daystats_demo)

add_executable(screenshot tools/screenshot.cpp)
target_link_libraries(screenshot PRIVATE daystats_demo daystats_scripthost)

install(FILES docs/daystats.1 DESTINATION share/man/man1)
# One page for both executables.
install(CODE [[file(CREATE_LINK daystats.1 "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/man/man1/daystats-os2.1" SYMBOLIC)]])
if(TARGET daystats)
  install(TARGETS daystats RUNTIME DESTINATION bin)
endif()
if(TARGET daystats-os2)
  install(TARGETS daystats-os2 RUNTIME DESTINATION bin)
endif()
