#pragma once
// The administration as qz_admin runs it: the instance administration over
// the Win32 registry and the instance channel's locks, with the classes of
// the one camera class table.
#include <cstdint>

namespace qz::admin {

// A Windows error code (admin_codes.h); exceptions pass on to the caller.
uint32_t administer_cameras(uint32_t op, uint32_t camera, int32_t flag, const wchar_t* name);

}  // namespace qz::admin
