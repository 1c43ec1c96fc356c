#pragma once
// The Windows error codes with which the camera administration answers
// (pure: the numbers, without windows.h).
#include <cstdint>

namespace qz::admin {

inline constexpr uint32_t kDone = 0;
inline constexpr uint32_t kFileNotFound = 2;       // ERROR_FILE_NOT_FOUND
inline constexpr uint32_t kInvalidData = 13;       // ERROR_INVALID_DATA: an entry or filter data of an unexpected form
inline constexpr uint32_t kGenFailure = 31;        // ERROR_GEN_FAILURE: unexpected failure inside the library
inline constexpr uint32_t kDupName = 52;           // ERROR_DUP_NAME: the name is another camera's
inline constexpr uint32_t kInvalidParameter = 87;  // ERROR_INVALID_PARAMETER
inline constexpr uint32_t kBusy = 170;             // ERROR_BUSY: a lock not taken, or a camera in use
inline constexpr uint32_t kAlreadyExists = 183;    // ERROR_ALREADY_EXISTS: a camera being added is registered
inline constexpr uint32_t kNotFound = 1168;        // ERROR_NOT_FOUND: the filter registration is missing

}  // namespace qz::admin
