# The folders' layering, checked on every build: a product folder may include
# only its own headers and those of the folders listed for it here, all below
# it. The build stops on an upward (or sideways) include and names the file,
# the line and the folder it may not reach. Tests, benchmarks and fuzz targets
# sit on top and may include anything.
#
# cmake -DROOT=<source folder> -DSTAMP=<file written when all is well> -P CheckLayers.cmake

# Folder, then the folders it may include.
set(k418_layers
  "math"
  "common math"
  "platform math"
  "exchange common platform math"
  "corner common math"
  "bridge exchange corner common math"
  "view corner common math"
  "formats bridge corner exchange common platform math"
  "app bridge corner exchange common platform math cmake"
  "cli formats view bridge corner exchange common platform math cmake"
  "tools formats view bridge corner exchange common platform math cmake"
  "web cli formats view bridge corner exchange common platform math cmake")

set(problems "")
foreach(row IN LISTS k418_layers)
  string(REPLACE " " ";" row "${row}")
  list(POP_FRONT row folder)
  if(NOT IS_DIRECTORY "${ROOT}/${folder}")
    continue()
  endif()
  file(GLOB_RECURSE files "${ROOT}/${folder}/*.cpp" "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.inc")
  foreach(f IN LISTS files)
    file(STRINGS "${f}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[A-Za-z0-9_]+/")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([A-Za-z0-9_]+)/.*$" "\\1" reached "${line}")
      if(reached STREQUAL folder OR NOT IS_DIRECTORY "${ROOT}/${reached}")
        continue()
      endif()
      list(FIND row "${reached}" allowed)
      if(allowed EQUAL -1)
        file(RELATIVE_PATH rel "${ROOT}" "${f}")
        string(STRIP "${line}" line)
        list(JOIN row ", " below)
        if(below STREQUAL "")
          set(below "nothing of the project")
        endif()
        string(APPEND problems "  ${rel}: ${line} (${folder}/ may include only: ${below})\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(problems)
  message(FATAL_ERROR "k418: includes against the folders' layering (cmake/CheckLayers.cmake):\n${problems}")
endif()
file(WRITE "${STAMP}" "layers checked\n")
