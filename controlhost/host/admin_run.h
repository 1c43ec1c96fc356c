#pragma once
// The elevated administration run ("--admin <hex>"): decodes the request
// the control host wrote, reads its fields as the control host did and
// makes the one qz_admin call. Takes no mutex, reads no settings file and
// writes no output; its result is the process's exit code.
#include "controlhost/platform/native_api.h"

#include <cstdint>
#include <string_view>

namespace qz::control {

inline constexpr size_t kMaxAdminArgumentUnits = 4096;

// The qz_admin result, or 87 for an argument that is not an even number of
// at most 4096 ASCII hexadecimal digits holding a JSON request the
// operation's fields accept.
uint32_t run_admin_operation(std::u16string_view hexRequest, NativeApi& native);

}  // namespace qz::control
