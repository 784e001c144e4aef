# daystats-data: its readers and writers in process, the executable run on
# small boards.
# The readers and writers on text in memory, for these tests and the fuzz targets.
add_library(ds_datatool_parse STATIC datatool/parse_days.cpp)
target_include_directories(ds_datatool_parse PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(ds_datatool_parse PUBLIC daystats_datatool)

add_library(ds_datatool_testsupport STATIC datatool/run_tool.cpp)
target_include_directories(ds_datatool_testsupport PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
# nlohmann-json reads what the tool writes, a parser of its own.
find_package(nlohmann_json 3 REQUIRED)
target_link_libraries(ds_datatool_testsupport PUBLIC ds_datatool_parse daystats_test_support nlohmann_json::nlohmann_json)
target_compile_definitions(ds_datatool_testsupport PUBLIC
  DS_DAYSTATS_DATA="$<TARGET_FILE:daystats-data>" DS_VERSION="${PROJECT_VERSION}")

foreach(t datatool_export_check_test datatool_rows_test datatool_import_test datatool_import_faults_test
  datatool_summary_test datatool_outputs_test datatool_left_move_test datatool_messages_test datatool_cli_test
  datatool_diff_test datatool_sqlite_test datatool_log_test datatool_undo_test)
  string(REPLACE "datatool_" "" src ${t})
  add_executable(${t} datatool/${src}.cpp)
  target_link_libraries(${t} PRIVATE ds_datatool_testsupport GTest::gtest GTest::gtest_main)
  add_dependencies(${t} daystats-data)
  gtest_discover_tests(${t} DISCOVERY_TIMEOUT 30)
endforeach()

# The editors on a pseudo-terminal, holding the file the import would replace.
target_link_libraries(datatool_import_test PRIVATE ds_pty_terminal)
target_compile_definitions(datatool_import_test PRIVATE
  DS_DAYSTATS="$<TARGET_FILE:daystats>" DS_DAYSTATS_OS2="$<TARGET_FILE:daystats-os2>")
add_dependencies(datatool_import_test daystats daystats-os2)
target_link_libraries(datatool_import_faults_test PRIVATE ds_pty_terminal)
target_compile_definitions(datatool_import_faults_test PRIVATE
  DS_DAYSTATS="$<TARGET_FILE:daystats>" DS_DAYSTATS_OS2="$<TARGET_FILE:daystats-os2>")
add_dependencies(datatool_import_faults_test daystats daystats-os2)

target_link_libraries(datatool_undo_test PRIVATE ds_pty_terminal)
target_compile_definitions(datatool_undo_test PRIVATE
  DS_DAYSTATS="$<TARGET_FILE:daystats>" DS_DAYSTATS_OS2="$<TARGET_FILE:daystats-os2>")
add_dependencies(datatool_undo_test daystats daystats-os2)

# A board of any number of days, for the browser test and the benchmarks.
add_executable(make_board datatool/make_board.cpp)
target_link_libraries(make_board PRIVATE daystats_datatool daystats_test_support)

# The report in headless Chromium: the rendered DOM and a screenshot.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_FOUND)
  add_test(NAME datatool_report_browser
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/datatool/report_browser_test.py
      $<TARGET_FILE:daystats-data> $<TARGET_FILE:make_board>)
  set_tests_properties(datatool_report_browser PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
endif()
# The completion files as bash, zsh and fish read them.
if(Python3_FOUND AND TARGET daystats_data_completion)
  add_test(NAME datatool_completion
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/datatool/completion_test.py
      ${PROJECT_BINARY_DIR}/datatool/completion $<TARGET_FILE:daystats-data>)
  set_tests_properties(datatool_completion PROPERTIES TIMEOUT 300)
endif()
target_compile_definitions(datatool_summary_test PRIVATE DS_MAKE_BOARD="$<TARGET_FILE:make_board>")
add_dependencies(datatool_summary_test make_board)

# The sqlite3 shell reads what export --format sqlite writes.
find_program(DS_SQLITE3_SHELL sqlite3 REQUIRED)
target_compile_definitions(datatool_sqlite_test PRIVATE DS_SQLITE3="${DS_SQLITE3_SHELL}")
