#pragma once
// The blob cache's file calls on Win32: CreateFileW with the reparse-point
// flag (links are opened, never followed), share modes, LockFileEx,
// GetFileInformationByHandle for the link count, MoveFileExW without
// replacing, FindFirstFileW listings.
#include "manager/release_content/blob_cache/cache_files.h"

#include <memory>

namespace qz::content {

std::shared_ptr<CacheFileSystem> win_cache_file_system();

}  // namespace qz::content
