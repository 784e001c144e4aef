# The Debian package (make package): the install rules of the documents and
# the CPack settings. The programs and their manual pages install themselves
# where they are built.
include(GNUInstallDirs)
set(DAYSTATS_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/daystats)

# README and the documents beside it as in the tree, so that its references
# to docs/ still lead somewhere.
install(FILES README.md DESTINATION ${DAYSTATS_DOC_DIR})
# The report's screenshots before and after its last change stay in the tree.
install(DIRECTORY docs/ DESTINATION ${DAYSTATS_DOC_DIR}/docs FILES_MATCHING PATTERN "*.md" PATTERN "*.png"
  PATTERN "report" EXCLUDE)

# The sample help text, written by the project's own demo generator.
set(DAYSTATS_SAMPLE_DIR ${PROJECT_BINARY_DIR}/sample)
add_custom_command(OUTPUT ${DAYSTATS_SAMPLE_DIR}/HELP.DAT
  COMMAND mkdemo ${DAYSTATS_SAMPLE_DIR} >/dev/null
  DEPENDS mkdemo
  COMMENT "Writing the sample HELP.DAT")
add_custom_target(sample_help ALL DEPENDS ${DAYSTATS_SAMPLE_DIR}/HELP.DAT)
install(FILES ${DAYSTATS_SAMPLE_DIR}/HELP.DAT DESTINATION ${DAYSTATS_DOC_DIR}/examples)

# LICENSE in the machine-readable copyright format: the holder from its
# copyright line, the text after it indented by one blank, an empty line
# written as " .".
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE licence_lines)
set(copyright "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n")
string(APPEND copyright "Upstream-Name: daystats\n\nFiles: *\n")
set(state before)  # before the copyright line, blanks after it, the text
foreach(line IN LISTS licence_lines)
  if(state STREQUAL before AND line MATCHES "^Copyright \\(c\\) (.+)$")
    string(APPEND copyright "Copyright: ${CMAKE_MATCH_1}\nLicense: Expat\n")
    set(state blanks)
  elseif(state STREQUAL before OR (state STREQUAL blanks AND line STREQUAL ""))
  elseif(line STREQUAL "")
    string(APPEND copyright " .\n")
  else()
    string(APPEND copyright " ${line}\n")
    set(state text)
  endif()
endforeach()
if(NOT state STREQUAL text)
  message(FATAL_ERROR "LICENSE: no copyright line followed by the licence text")
endif()
file(WRITE ${PROJECT_BINARY_DIR}/packaging/copyright "${copyright}")
install(FILES ${PROJECT_BINARY_DIR}/packaging/copyright DESTINATION ${DAYSTATS_DOC_DIR})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME daystats)
set(CPACK_PACKAGE_VENDOR "the DAYSTATS authors")
set(CPACK_PACKAGE_CONTACT "the DAYSTATS authors <daystats@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# CPack indents the lines after the first; an empty line is a lone ".".
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [=[editor for a Merovale bulletin board's daily statistics
daystats shows HISTORY.DAT, the file in which a Merovale bulletin board
keeps its statistics, one day per 80x25 text screen, and lets the system
operator change each counter, insert, delete and find days. The board's
files are read and written byte for byte as the board keeps them.
.
daystats behaves as the DOS build of the program and daystats-os2 as
its OS/2 build. daystats-data exports the days to CSV or JSON, imports
them back, checks the file and sums it up.]=])
# Strips the executables, compresses the manual pages, stamps them with the
# version and writes the changelog, in the staging directory.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/stage.cmake)
set(CPACK_DAYSTATS_DOC_DIR ${DAYSTATS_DOC_DIR})
set(CPACK_DAYSTATS_STRIP ${CMAKE_STRIP})
include(CPack)
