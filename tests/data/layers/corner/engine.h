// An upward include, for the layering check's test.
#pragma once

#include "platform/files.h"
