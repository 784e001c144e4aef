# The Win32 console host and the two console executables, daystats.exe and
# daystats-os2.exe.

add_library(daystats_winhost STATIC
  hosts/windows/console_host.cpp
  hosts/windows/keys.cpp
)
target_link_libraries(daystats_winhost PUBLIC daystats_program)

add_executable(daystats hosts/windows/main.cpp)
target_link_libraries(daystats PRIVATE daystats_winhost)

add_executable(daystats-os2 hosts/windows/main.cpp)
target_compile_definitions(daystats-os2 PRIVATE DAYSTATS_OS2=1)
target_link_libraries(daystats-os2 PRIVATE daystats_winhost)
