# daystats-data: its readers and writers in process, the executable run on
# small boards.
add_library(ds_datatool_testsupport STATIC datatool/run_tool.cpp)
target_include_directories(ds_datatool_testsupport PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(ds_datatool_testsupport PUBLIC daystats_datatool daystats_test_support)
target_compile_definitions(ds_datatool_testsupport PUBLIC
  DS_DAYSTATS_DATA="$<TARGET_FILE:daystats-data>" DS_VERSION="${PROJECT_VERSION}")

foreach(t datatool_export_check_test datatool_rows_test datatool_import_test datatool_import_faults_test)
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
