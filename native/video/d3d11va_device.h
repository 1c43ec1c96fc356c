#pragma once
// FFmpeg's Direct3D 11 video-acceleration device on a device of ours (the
// media canvas's), so decoded frames stay on that device's GPU memory.
#include "native/video/ffmpeg_handles.h"

#include <d3d11.h>

namespace qz {

// Null when FFmpeg cannot use the device for decoding (no video device, as
// under Wine): the decoder then decodes in software.
ff::Buffer d3d11va_device(ID3D11Device* device) noexcept;

}  // namespace qz
