#pragma once
// The server's side of the camera pipe's handshake, as the test camera
// server plays it (and the plug-in's tests build replies from): what it
// accepts as a hello, the reply it answers with and the control block it
// makes. Test-only. Pure: both trees.
#include "obs-plugin/native_mf/native_mf_control_block.h"
#include "obs-plugin/native_mf/native_mf_message.h"

#include <cstdint>

namespace camera_server {

using qz_rivu::native_mf::NativeMfControlBlock;
using qz_rivu::native_mf::NativeMfMessage;
using qz_rivu::native_mf::SessionGuid;

// A hello: magic, version, size, kind Hello and input 1.
bool hello_well_formed(const NativeMfMessage& hello) noexcept;

// The reply to `hello`: the hello with kind Reply, the server's pid, its
// token and the object names of `guid` (the session's).
NativeMfMessage make_reply(const NativeMfMessage& hello, uint32_t server_pid, uint64_t token, const SessionGuid& guid);

// A session's control block: magic, version, size, three slots, the token.
NativeMfControlBlock make_control_block(uint64_t token) noexcept;

}  // namespace camera_server
