# The Win32 implementation of the platform layer and the two console
# executables, daystats.exe and daystats-os2.exe.
add_library(daystats_os STATIC platform/hosts/windows/os_windows.cpp)
target_include_directories(daystats_os PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})

add_library(daystats_winhost STATIC
  platform/hosts/windows/console_host.cpp
  platform/hosts/windows/keys.cpp
)
target_link_libraries(daystats_winhost PUBLIC daystats_program)

add_executable(daystats platform/hosts/windows/main.cpp)
target_link_libraries(daystats PRIVATE daystats_winhost)

add_executable(daystats-os2 platform/hosts/windows/main.cpp)
target_compile_definitions(daystats-os2 PRIVATE DAYSTATS_OS2=1)
target_link_libraries(daystats-os2 PRIVATE daystats_winhost)
