# The Windows executables under wine on a pseudo-terminal. Built natively
# beside the harness; tools/test-windows.sh runs it after the Windows build.
if(TARGET ds_pty_terminal)
  set(DAYSTATS_WINDOWS_BUILD ${PROJECT_SOURCE_DIR}/build-windows CACHE PATH "The Windows build the wine tests run")
  add_executable(wine_e2e_test windows/wine_e2e_test.cpp)
  target_link_libraries(wine_e2e_test PRIVATE ds_pty_terminal daystats_test_support GTest::gtest GTest::gtest_main)
  target_compile_definitions(wine_e2e_test PRIVATE DS_WINDOWS_BUILD="${DAYSTATS_WINDOWS_BUILD}"
    DS_NATIVE_BUILD="${PROJECT_BINARY_DIR}" DS_VERSION="${PROJECT_VERSION}")
endif()

# The figure of docs/windows.md: time to the first screen, native and under wine.
if(TARGET ds_pty_terminal)
  add_executable(first_screen_time windows/first_screen_time.cpp)
  target_link_libraries(first_screen_time PRIVATE ds_pty_terminal daystats_test_support)
endif()
