// The MyFunc unit's file and keyboard queries, which the reader, the reply
// and the tool's dialog use: they stand on the platform layer, so they live
// here rather than in common/ (pure standard C++).
#pragma once

#include <string>

// Whether the file exists (an empty name, or a folder: false).
bool FileExist(const std::u16string& name);
// Removes the file; false when it could not (an empty name, a folder, none).
bool FileDelete(const std::u16string& name);
// Whether the Escape key is down now.
bool EscPressed();
