# Where `cmake --install` puts things. Linux: the GNU folders under the prefix
# (programs in bin/, documents in share/doc/k418/, samples in share/k418/).
# Windows: one flat folder, the layout of the release archive that
# packaging/make-zip.sh makes from it.
if(WIN32)
  set(CMAKE_INSTALL_BINDIR "." CACHE PATH "Programs, in the archive's folder")
  set(CMAKE_INSTALL_DOCDIR "." CACHE PATH "Documents, in the archive's folder")
endif()
include(GNUInstallDirs)

# The programs a user gets: `cmake --build BUILD --target programs` builds them,
# `cmake --install` installs them (Linux), packaging/make-zip.sh puts them into
# the Windows archive. A new program adds one line: k418_install_program(NAME).
# Installing and packaging (cpack) take what that target built; they do not
# build everything (the tests) first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
add_custom_target(programs)

# Each program's manual page (share/man/man1/NAME.1) is made from its --help
# and --version by help2man (Debian package help2man) when the program is
# built (not in sanitizer builds, which are for the tests); the one-line
# summary of its NAME section comes from this table.
set(K418_SUMMARY_k418 "the corner tool of a host CAD program, with its dialog")
set(K418_SUMMARY_k418-headless "the corner tool of a host CAD program, without a window")
set(K418_SUMMARY_k418-host "plays the host CAD program for the corner tool on a drawing")
set(K418_SUMMARY_k418-gen "writes generated drawings for trying and measuring the corner tools")
set(K418_SUMMARY_k418-corner "batch corners for DXF drawings, exchange files and GIS layers")
find_program(K418_HELP2MAN help2man)
set(K418_MAN_PAGES OFF)
if(K418_HELP2MAN AND NOT CMAKE_CROSSCOMPILING AND NOT K418_SANITIZE)
  set(K418_MAN_PAGES ON)
elseif(NOT K418_HELP2MAN AND NOT CMAKE_CROSSCOMPILING)
  message(STATUS "k418: no manual pages (help2man not found; Debian package help2man)")
endif()

function(k418_install_program target)
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  add_dependencies(programs ${target})
  if(K418_MAN_PAGES)
    set(page ${CMAKE_BINARY_DIR}/man/${target}.1)
    add_custom_command(OUTPUT ${page}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
              ${K418_HELP2MAN} --no-info --name=${K418_SUMMARY_${target}} --output=${page} $<TARGET_FILE:${target}>
      DEPENDS ${target}
      COMMENT "Manual page of ${target} (help2man)"
      VERBATIM)
    add_custom_target(${target}-man ALL DEPENDS ${page})
    add_dependencies(programs ${target}-man)
    install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endfunction()

# The product's version for the code: "cmake/k418_version.h" (k418::kVersion).
configure_file(${CMAKE_CURRENT_LIST_DIR}/k418_version.h.in
               ${CMAKE_BINARY_DIR}/generated/cmake/k418_version.h @ONLY)
add_library(k418_version INTERFACE)
target_include_directories(k418_version INTERFACE ${CMAKE_BINARY_DIR}/generated)

# The version record of a Windows program (Properties -> Details): the product's
# name and version from the top-level project(), the program's file name and
# DESCRIPTION; MANIFEST embeds an application manifest as well.
#   k418_version_resource(TARGET DESCRIPTION "text" [MANIFEST file])
if(WIN32)
  enable_language(RC)
endif()
set(K418_PROGRAM_RC_IN ${CMAKE_CURRENT_LIST_DIR}/k418_program.rc.in)
function(k418_version_resource target)
  if(NOT WIN32)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DESCRIPTION;MANIFEST" "")
  set(K418_RC_NAME ${target})
  set(K418_RC_DESCRIPTION ${arg_DESCRIPTION})
  set(K418_RC_MANIFEST "")
  if(arg_MANIFEST)
    # 1 = CREATEPROCESS_MANIFEST_RESOURCE_ID, 24 = RT_MANIFEST
    set(K418_RC_MANIFEST "1 24 \"${arg_MANIFEST}\"")
  endif()
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  configure_file(${K418_PROGRAM_RC_IN} ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  if(arg_MANIFEST)
    set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${arg_MANIFEST})
  endif()
endfunction()
