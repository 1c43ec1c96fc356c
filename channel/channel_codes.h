#pragma once
// Codes shared by every producer and receiver of a camera (pure, also in
// the host build).
#include <cstdint>

namespace qz {

inline constexpr uint32_t kMaxInstances = 4;

enum class ChannelFormat : uint32_t { RGB32 = 1, NV12 = 2, YUY2 = 3 };
enum class ChannelState : int32_t { Idle = 0, Live = 1, Closed = 2 };
enum class ProducerKind : uint32_t { Plugin = 1, FileInput = 255 };
enum class AlphaMode : uint32_t { Opaque = 0, Straight = 1, Premultiplied = 2 };
// The header's colour description of the frames.
enum class ColorTransfer : uint32_t { Srgb = 1, Bt709 = 2 };
enum class ColorMatrix : uint32_t { Rgb = 0, Bt709 = 1 };
enum class ColorRange : uint32_t { Full = 1, Limited = 2 };
enum class ChromaSiting : uint32_t { None = 0, Subsampled = 1 };  // RGB; NV12 and YUY2
enum class PresenceRole : uint32_t { Consumer = 0, Input = 1 };

}  // namespace qz
