#pragma once
// MFCopyImage of Media Foundation, optional: resolved at most once per
// process (thread-safe) from "mfplat.dll" in the system folder. The
// library stays loaded while the pointer is set; without the export it is
// freed again and the pointer stays empty.
#include <windows.h>

namespace qz::readback {

using MFCopyImageFn = HRESULT(WINAPI*)(BYTE* dest, LONG destStride, const BYTE* src, LONG srcStride, DWORD widthInBytes,
                                       DWORD lines);

MFCopyImageFn mf_copy_image() noexcept;

}  // namespace qz::readback
