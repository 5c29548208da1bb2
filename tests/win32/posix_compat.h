// POSIX helpers that the tests use and mingw-w64's C library lacks; the
// Windows build of every test program includes this first (tests/CMakeLists).
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Replaces the trailing "XXXXXX" of `tmpl` and creates that folder; returns
// `tmpl`, or a null pointer (tmpl unusable or no free name found).
char* mkdtemp(char* tmpl);

#ifdef __cplusplus
}
#endif
