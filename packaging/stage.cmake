# Run by CPack on the staging directory, before it builds the package: what
# Debian asks of the files that a plain install leaves as they are.
set(root ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
if(NOT IS_DIRECTORY ${root}/bin)
  message(FATAL_ERROR "stage.cmake: nothing installed under ${root}")
endif()

# Executables as Debian strips them: no symbols, no compiler notes.
file(GLOB programs LIST_DIRECTORIES false ${root}/bin/*)
foreach(program IN LISTS programs)
  execute_process(COMMAND ${CPACK_DAYSTATS_STRIP} --remove-section=.comment --remove-section=.note --strip-unneeded
    ${program} COMMAND_ERROR_IS_FATAL ANY)
endforeach()

# Manual pages: the package's version in the footer, compressed without a
# time stamp; a link to a page becomes a link to the compressed page.
file(GLOB pages LIST_DIRECTORIES false ${root}/share/man/man*/*.[1-9])
foreach(page IN LISTS pages)
  if(IS_SYMLINK ${page})
    file(READ_SYMLINK ${page} target)
    file(REMOVE ${page})
    file(CREATE_LINK ${target}.gz ${page}.gz SYMBOLIC)
    continue()
  endif()
  file(READ ${page} text)
  string(REGEX REPLACE "(\n|^)(\\.TH [^\n\"]+ \"[^\"]*\" )\"([^\" ]+)[^\"]*\"" "\\1\\2\"\\3 ${CPACK_PACKAGE_VERSION}\""
    text "${text}")
  file(WRITE ${page} "${text}")
  execute_process(COMMAND gzip -9nf ${page} COMMAND_ERROR_IS_FATAL ANY)
endforeach()

# The changelog every package carries; its date is SOURCE_DATE_EPOCH when set.
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(doc ${root}/${CPACK_DAYSTATS_DOC_DIR})
file(WRITE ${doc}/changelog
  "daystats (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium\n\n"
  "  * Packaged with CPack.\n\n"
  " -- ${CPACK_PACKAGE_CONTACT}  ${date}\n")
execute_process(COMMAND gzip -9nf ${doc}/changelog COMMAND_ERROR_IS_FATAL ANY)
