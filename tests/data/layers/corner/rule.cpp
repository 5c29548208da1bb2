// A downward include, which the check allows.
#include "common/geometry.h"
#include "corner/engine.h"
