# Our warning flags, given target by target to the targets defined in this
# source tree only: third-party code built here (GoogleTest from source for
# the Windows build) keeps its own flags.
option(DAYSTATS_WERROR "Treat warnings as errors in the project's own targets" OFF)
set(DAYSTATS_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)
if(DAYSTATS_WERROR)
  list(APPEND DAYSTATS_WARNINGS -Werror)
endif()

# Called once, at the end of the top-level list, when every target exists.
function(daystats_apply_warnings dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      target_compile_options(${t} PRIVATE ${DAYSTATS_WARNINGS})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(d IN LISTS subdirs)
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${d}" NORMALIZE ours)
    if(ours)
      daystats_apply_warnings(${d})
    endif()
  endforeach()
endfunction()
