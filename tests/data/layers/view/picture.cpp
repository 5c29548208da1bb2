// A view file that reaches for the OS, for the layering check's test.
#include <unistd.h>
#include <cmath>
