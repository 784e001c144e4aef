# Included from tests/CMakeLists.txt in the Windows build.
ds_test(os_windows_test windows/os_windows_test.cpp)
ds_test(keys_test windows/keys_test.cpp)
target_link_libraries(keys_test PRIVATE daystats_winhost)
ds_test(console_host_test windows/console_host_test.cpp)
target_link_libraries(console_host_test PRIVATE daystats_winhost)
# Wine gives a process a console only when it runs on a terminal.
set_target_properties(console_host_test PROPERTIES
  CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/tools/wine-run.sh;--pty")
