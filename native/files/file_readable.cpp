#include "native/files/file_readable.h"

#include "channel/win32/win_handle.h"

#include <windows.h>

namespace qz {

bool file_readable(const wchar_t* path) noexcept {
    if (!path || !*path) return false;
    // Without FILE_FLAG_BACKUP_SEMANTICS a folder does not open.
    const UniqueHandle file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    return static_cast<bool>(file);
}

}  // namespace qz
