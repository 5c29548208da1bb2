# The folders' layering, checked on every build: a product folder may include
# only its own headers and those of the folders listed for it here, all below
# it, and only platform/ (and the few places named below) OS or toolkit
# headers. The build stops on an upward (or sideways) include and names the
# file, the line and the folder it may not reach. Tests, benchmarks and fuzz targets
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

# OS and toolkit headers (windows.h and its kin, POSIX, FLTK, X11, GDAL,
# SQLite, emscripten), then where each may be included: platform/ for all of them,
# besides the places named (a path is a folder or one file).
set(k418_system_headers
  "windows|win[a-z]*|shellapi|shlobj|shobjidl|commctrl|commdlg|imm|shellscalingapi|unistd|fcntl|dirent|pthread|dlfcn|termios|poll|spawn|signal|sys/[A-Za-z_]+|FL/[A-Za-z_]+|X11/[A-Za-z_]+|gdal[A-Za-z_]*|ogr[A-Za-z_]*|cpl_[A-Za-z_]*|sqlite3|emscripten[A-Za-z_/]*")
set(k418_system_places
  "gdal formats/gis_input.cpp"
  "ogr formats/gis_input.cpp"
  "cpl_ formats/gis_input.cpp"
  "sqlite3 formats/gis_rtree.cpp"
  "emscripten web"
  "unistd tools/host_process.cpp"
  "fcntl tools/host_process.cpp"
  "sys/ tools/host_process.cpp"
  "poll tools/host_process.cpp"
  "spawn tools/host_process.cpp"
  "signal tools/host_process.cpp")

set(problems "")
foreach(row IN LISTS k418_layers)
  string(REPLACE " " ";" row "${row}")
  list(POP_FRONT row folder)
  if(NOT IS_DIRECTORY "${ROOT}/${folder}")
    continue()
  endif()
  file(GLOB_RECURSE files "${ROOT}/${folder}/*.cpp" "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.inc")
  foreach(f IN LISTS files)
    file(RELATIVE_PATH rel "${ROOT}" "${f}")
    # OS and toolkit headers outside platform/ and the places named for them.
    file(STRINGS "${f}" system REGEX "^[ \t]*#[ \t]*include[ \t]*<(${k418_system_headers})\\.[hH]>")
    foreach(line IN LISTS system)
      if(folder STREQUAL "platform")
        break()
      endif()
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*<([^>]+)>.*$" "\\1" header "${line}")
      set(placed FALSE)
      foreach(place IN LISTS k418_system_places)
        string(REPLACE " " ";" place "${place}")
        list(GET place 0 prefix)
        list(GET place 1 where)
        string(FIND "${header}" "${prefix}" at)
        if(at EQUAL 0 AND (rel STREQUAL where OR rel MATCHES "^${where}/"))
          set(placed TRUE)
        endif()
      endforeach()
      if(NOT placed)
        string(STRIP "${line}" line)
        string(APPEND problems "  ${rel}: ${line} (OS and toolkit headers belong to platform/)\n")
      endif()
    endforeach()
    file(STRINGS "${f}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[A-Za-z0-9_]+/")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([A-Za-z0-9_]+)/.*$" "\\1" reached "${line}")
      if(reached STREQUAL folder OR NOT IS_DIRECTORY "${ROOT}/${reached}")
        continue()
      endif()
      list(FIND row "${reached}" allowed)
      if(allowed EQUAL -1)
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
