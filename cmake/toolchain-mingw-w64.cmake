# Cross build for 64-bit Windows with Debian's mingw-w64 (x86_64-w64-mingw32).
#   cmake -S . -B build-win --toolchain cmake/toolchain-mingw-w64.cmake
# The posix thread flavour of the compiler is preferred: its C++ library is
# complete (std::thread, std::mutex); -static links it into each .exe, so the
# programs need no DLL beyond the system's.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(K418_MINGW_TRIPLE x86_64-w64-mingw32)

find_program(CMAKE_C_COMPILER NAMES ${K418_MINGW_TRIPLE}-gcc-posix ${K418_MINGW_TRIPLE}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${K418_MINGW_TRIPLE}-g++-posix ${K418_MINGW_TRIPLE}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${K418_MINGW_TRIPLE}-windres REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${K418_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C library's printf family must round "%.14e" exactly as glibc does
# (correctly, half to even on the binary value): use mingw's own stdio, not
# the system DLL's. Unicode Win32 API throughout.
set(CMAKE_C_FLAGS_INIT "-D__USE_MINGW_ANSI_STDIO=1 -DUNICODE -D_UNICODE")
set(CMAKE_CXX_FLAGS_INIT "-D__USE_MINGW_ANSI_STDIO=1 -DUNICODE -D_UNICODE")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Programs built here (the tests) run under wine when one is installed.
find_program(K418_WINE NAMES wine64 wine PATHS /usr/lib/wine)
if(K418_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${K418_WINE})
endif()
