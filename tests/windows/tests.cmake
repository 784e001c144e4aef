# Included from tests/CMakeLists.txt in the Windows build.
ds_test(os_windows_test windows/os_windows_test.cpp)
ds_test(keys_test windows/keys_test.cpp)
target_link_libraries(keys_test PRIVATE daystats_winhost)
ds_test(console_host_test windows/console_host_test.cpp)
target_link_libraries(console_host_test PRIVATE daystats_winhost)
# Wine gives a process a console only when it runs on a terminal.
set_target_properties(console_host_test PROPERTIES
  CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/tools/wine-run.sh;--pty")
# daystats-data.exe's export and import, driven from a script under wine.
find_program(DS_PYTHON3 python3)
if(DS_PYTHON3)
  add_test(NAME datatool_under_wine
    COMMAND ${DS_PYTHON3} ${PROJECT_SOURCE_DIR}/tests/datatool/wine_test.py $<TARGET_FILE:daystats-data>)
  set_tests_properties(datatool_under_wine PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
endif()
