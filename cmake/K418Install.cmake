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
function(k418_install_program target)
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  add_dependencies(programs ${target})
endfunction()

# The product's version for the code: "cmake/k418_version.h" (k418::kVersion).
configure_file(${CMAKE_CURRENT_LIST_DIR}/k418_version.h.in
               ${CMAKE_BINARY_DIR}/generated/cmake/k418_version.h @ONLY)
add_library(k418_version INTERFACE)
target_include_directories(k418_version INTERFACE ${CMAKE_BINARY_DIR}/generated)
