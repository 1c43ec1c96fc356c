#include "obs-plugin/test_camera_server/camera_server_reply.h"

#include <cstring>

namespace camera_server {

namespace mf = qz_rivu::native_mf;

bool hello_well_formed(const NativeMfMessage& h) noexcept {
    return std::memcmp(h.magic, mf::kMagic, sizeof mf::kMagic) == 0 && h.version == mf::kMessageVersion &&
           h.size == mf::kMessageBytes && h.kind == static_cast<uint32_t>(mf::MessageKind::Hello) &&
           h.inputNumber == mf::kInputNumber;
}

NativeMfMessage make_reply(const NativeMfMessage& hello, uint32_t server_pid, uint64_t token, const SessionGuid& guid) {
    NativeMfMessage r = hello;
    r.kind = static_cast<uint32_t>(mf::MessageKind::Reply);
    r.processId = server_pid;
    r.processCreationTime = 0;
    r.sessionToken = token;
    r.sessionGuid = guid;
    r.status = 0;
    r.detail = 0;
    mf::set_message_name(r.controlName, mf::control_block_name(guid));
    for (uint32_t k = 0; k < mf::kRingSlots; ++k)
        mf::set_message_name(r.textureNames[k], mf::ring_texture_name(guid, k));
    return r;
}

NativeMfControlBlock make_control_block(uint64_t token) noexcept {
    NativeMfControlBlock b;
    std::memset(&b, 0, sizeof b);
    std::memcpy(b.magic, mf::kMagic, sizeof mf::kMagic);
    b.version = qz_rivu::native_mf::kControlBlockVersion;
    b.size = qz_rivu::native_mf::kControlBlockBytes;
    b.slotCount = mf::kRingSlots;
    b.sessionToken = token;
    return b;
}

}  // namespace camera_server
