#include "obs-plugin/test_camera_server/camera_server_ring.h"

#include "channel/shared_field.h"
#include "channel/win32/named_objects.h"
#include "obs-plugin/native_mf/native_mf_control_block.h"

#include <cstring>

namespace camera_server {

namespace mf = qz_rivu::native_mf;
using qz::shared_add;
using qz::shared_load;
using qz::shared_store;

namespace {
constexpr DWORD kPollMs = 2;
}  // namespace

RingKeeper::RingKeeper(Report& report) : report_(report) {
    qz::NamedObject wanted = qz::create_named_event(kRingWantedName, {});
    qz::NamedObject ready = qz::create_named_event(kRingReadyName, {});
    if (!wanted || wanted.existed || !ready || ready.existed) return;
    wanted_ = std::move(wanted.handle);
    ready_ = std::move(ready.handle);
    if (FAILED(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION, &device_,
                                 nullptr, nullptr)))
        return;
    thread_ = std::thread([this] { run(); });
}

RingKeeper::~RingKeeper() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
}

void RingKeeper::run() {
    uint32_t ended = shared_load(report_.sessionsEnded);
    while (running_) {
        if (WaitForSingleObject(wanted_.get(), kPollMs) == WAIT_OBJECT_0) {
            const uint32_t request = shared_load(report_.ringRequests);
            ended = shared_load(report_.sessionsEnded);
            if (make_ring()) shared_store(report_.ringsMade, request);
            SetEvent(ready_.get());
        }
        if (block_) take_frames();
        if (ended != shared_load(report_.sessionsEnded)) {
            // The session's names are free again for the next one.
            ended = shared_load(report_.sessionsEnded);
            drop_ring();
        }
    }
}

void RingKeeper::drop_ring() {
    ring_ = {};
    block_.reset();
    control_.reset();
    last_ = {};
}

bool RingKeeper::make_ring() {
    drop_ring();
    mf::SessionGuid guid;
    std::memcpy(&guid, &report_.ringGuid, sizeof guid);
    const CD3D11_TEXTURE2D_DESC desc(DXGI_FORMAT_B8G8R8A8_UNORM, shared_load(report_.width),
                                     shared_load(report_.height), 1, 1,
                                     D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET);
    for (uint32_t k = 0; k < mf::kRingSlots; ++k) {
        ring_[k] = qz::SharedTexture::create_named(device_.Get(), desc, mf::ring_texture_name(guid, k)).texture;
        if (!ring_[k]) return false;
    }
    qz::NamedObject control = qz::open_named_mapping(mf::control_block_name(guid), FILE_MAP_READ);
    if (!control) return false;
    control_ = std::move(control.handle);
    block_ = qz::map_view(control_.get(), FILE_MAP_READ, mf::kControlBlockBytes);
    return static_cast<bool>(block_);
}

void RingKeeper::take_frames() {
    const auto* block = block_.as<mf::NativeMfControlBlock>();
    for (uint32_t k = 0; k < mf::kRingSlots; ++k) {
        qz::SharedTexture::Hold hold = ring_[k]->hold(1);
        if (!hold) continue;
        ReportSlot& slot = report_.slots[k];
        const uint64_t sequence = shared_load(block->slots[k].sequence);
        const uint64_t timestamp = shared_load(block->slots[k].timestampNs);
        if (sequence <= last_[k].sequence || timestamp <= last_[k].timestamp) shared_add(slot.notRising, uint64_t{1});
        last_[k] = {sequence, timestamp};
        shared_store(slot.lastSequence, sequence);
        shared_store(slot.lastTimestampNs, timestamp);
        const qz::SharedTexture::Memory frame = ring_[k]->held_memory();
        const uint32_t row = shared_load(report_.sampleRow);
        if (frame.data && row < frame.rows && frame.rowBytes <= kMaxRowBytes)
            std::memcpy(report_.row, frame.data + size_t{row} * frame.rowBytes, frame.rowBytes);
        shared_add(slot.frames, uint64_t{1});
        hold.release(0);
    }
}

}  // namespace camera_server
