#pragma once
// The cameras an output session publishes to, and the fan-out that copies
// each frame into them. Owner of, for every selected camera index i
// (n = i + 1):
//   "Local\QZLAB.QZVCAM.Instance.<n>.ActiveProducer.v1"  event, for the session
//   the Input presence markers of camera i (MachinePresence)
//   "Local\QZLAB.QZVCAM.Instance.<n>.RGB32.v3", ".NV12.v3", ".YUY2.v3"
//                                          header mappings (initialised, then owned)
//   the camera's shared texture of the session format, while a receiver lives
//   the read-back group's blocks of an RGB32 session to two or more cameras
//   (SharedReadbackBlocks)
// Everything here is guarded by one mutex, the output state lock: the
// user-interface thread opens and releases, OBS's encoder thread publishes,
// the NV12 worker asks for live receivers.
#include "channel/channel_codes.h"
#include "channel/channel_header.h"
#include "channel/channel_header_mapping.h"
#include "channel/channel_header_writer.h"
#include "channel/machine_presence.h"
#include "channel/shared_texture.h"
#include "channel/win32/win_handle.h"
#include "obs-plugin/targets/shared_readback_blocks.h"

#include <d3d11.h>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

// Receives every fan-out event: name, a copy of the camera's header, the
// result code and a count (consecutive keyed-mutex timeouts).
using FanoutLogger = void (*)(const char* event, const qz::ChannelHeader& header, int32_t result, uint32_t count);
// Receives the fan-out's warnings that concern no one camera (a frame the
// session cannot take).
using FanoutWarning = void (*)(const char* text);

struct SessionSpec {
    qz::ChannelFormat format = qz::ChannelFormat::NV12;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t fpsNumerator = 0;
    uint32_t fpsDenominator = 0;
};

class TargetChannels {
public:
    TargetChannels();
    // At process exit (unload never came): kernel handles are closed and
    // headers set Idle; Direct3D objects are left alone, since releasing
    // them from a DLL's exit-time destructor hangs the process.
    ~TargetChannels();
    TargetChannels(const TargetChannels&) = delete;
    TargetChannels& operator=(const TargetChannels&) = delete;

    void install_logger(FanoutLogger logger, FanoutWarning warning = nullptr);

    // Start of a session for the cameras of `mask` (bits 0..3; the caller
    // holds their management gates): leftovers released, then per camera
    // its ActiveProducer event, its Input presence, its three headers
    // initialised Idle and, for RGB32 to two or more cameras, its block of
    // the read-back group. False, with everything of the attempt released,
    // when any of that fails (or the mask or the session's format is unusable).
    bool open(uint32_t mask, const SessionSpec& spec);

    // release_target_channels: the read-back group's blocks invalidated,
    // every camera's texture, headers (Closed with `close`, else Idle
    // without producer), event and presence released.
    void release(bool close);

    // live_receiver_mask: bit i for every camera whose header of the
    // session format is owned and has had a receiver within 2 s.
    uint32_t live_receiver_mask();

    // stop_target_textures: every camera's texture released, logged once
    // with `event`.
    void stop_textures(const char* event);

    // The colour of the frames to come, into every camera's header of the
    // session format (a mix whose colour changed between two runs of the
    // NV12 path).
    void set_color(const qz::ColorDescription& color);

    // publish_to_instances, for a frame held in a shared texture (OBS's
    // encoder texture, acquired by the caller) on `device`: per camera
    // with a live receiver, its own shared texture is made on that device
    // when missing and the frame copied in under key 0 without waiting.
    // A camera whose receiver follows the session's read-back group gets
    // no texture: its header is stamped Live without one (with the
    // adapter of `device`) and counts as served; "shared-readback-follower"
    // is logged when it begins to follow.
    // Returns the mask of cameras served; *published_any is true when a
    // camera was attempted and none failed. A frame of another format or
    // size than the session's is refused (warned the first time in a row
    // and every 600th). Failures to make a camera's texture or to copy into
    // it are logged the same way ("texture-create-failed", "copy-failed")
    // and tried again with the next frame.
    uint32_t publish(ID3D11Device* device, ID3D11DeviceContext* context, qz::SharedTexture& frame,
                     uint64_t timestamp_ns, bool* published_any);
    // The same for a frame in a texture of OBS's device (a render target).
    uint32_t publish(ID3D11Device* device, ID3D11DeviceContext* context, ID3D11Texture2D* frame, uint64_t timestamp_ns,
                     bool* published_any);

private:
    struct HeaderSlot {
        qz::ChannelHeaderMapping mapping;
        bool owned = false;  // this session initialised it
    };
    struct TargetSlot {
        std::array<HeaderSlot, 3> headers;  // RGB32, NV12, YUY2
        qz::UniqueHandle activeProducer;
        qz::MachinePresence presence;
        std::unique_ptr<qz::SharedTexture> sharedTexture;
        uint32_t consecutiveTimeouts = 0;
        uint64_t createFailures = 0;  // in a row
        uint64_t copyFailures = 0;    // in a row
        bool following = false;       // its receiver follows the read-back group
    };

    // The header of the session format, when owned and mapped.
    qz::ChannelHeader* session_header(TargetSlot& slot) const noexcept;
    bool open_slot(uint32_t index, const SessionSpec& spec);
    // The camera follows the read-back group: served without a texture.
    void serve_follower(uint32_t index, qz::ChannelHeader& header, ID3D11Device* device, int64_t timestamp,
                        int64_t serial, int64_t now);
    void release_locked(bool close);
    void release_texture_locked(uint32_t index, const char* event, int32_t result);
    template <class Frame>
    uint32_t publish_locked(ID3D11Device* device, ID3D11DeviceContext* context, Frame frame,
                            const D3D11_TEXTURE2D_DESC& desc, uint64_t timestamp_ns, bool* published_any);
    bool frame_accepted(const D3D11_TEXTURE2D_DESC& desc, uint32_t& format);
    void log_event(const char* event, const qz::ChannelHeader& header, int32_t result, uint32_t count) const;

    std::mutex mutex_;  // the output state lock
    std::array<TargetSlot, qz::kMaxInstances> slots_;
    SessionSpec spec_;
    SharedReadbackBlocks blocks_;
    int64_t publishCounter_ = 0;
    FanoutLogger logger_ = nullptr;
    FanoutWarning warning_ = nullptr;
    uint64_t frameRefusals_ = 0;  // in a row
    uint32_t pid_ = 0;
    int64_t qpcFrequency_ = 1;
};
