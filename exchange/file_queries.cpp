// The file and keyboard queries; see file_queries.h.
#include "exchange/file_queries.h"

#include "platform/platform.h"

bool FileExist(const std::u16string& name) { return !name.empty() && platform::FileExists(name); }

bool FileDelete(const std::u16string& name) { return !name.empty() && platform::RemoveFile(name); }

bool EscPressed() { return platform::EscapeKeyDown(); }
