# daystats-data: its readers and writers in process, the executable run on
# small boards.
add_library(ds_datatool_testsupport STATIC datatool/run_tool.cpp)
target_include_directories(ds_datatool_testsupport PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(ds_datatool_testsupport PUBLIC daystats_datatool daystats_test_support)
target_compile_definitions(ds_datatool_testsupport PUBLIC
  DS_DAYSTATS_DATA="$<TARGET_FILE:daystats-data>" DS_VERSION="${PROJECT_VERSION}")

foreach(t datatool_export_check_test datatool_rows_test)
  string(REPLACE "datatool_" "" src ${t})
  add_executable(${t} datatool/${src}.cpp)
  target_link_libraries(${t} PRIVATE ds_datatool_testsupport GTest::gtest GTest::gtest_main)
  add_dependencies(${t} daystats-data)
  gtest_discover_tests(${t} DISCOVERY_TIMEOUT 30)
endforeach()
