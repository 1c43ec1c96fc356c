/*
 * Brings an RGB32 producer's shared texture into system memory in two steps. Under the texture's
 * key a new frame is copied to a staging stage and handed to the NV12 pass; a finished stage is
 * later mapped and written bottom-up into the caller's buffer. Splitting copy and read keeps the
 * key hold short and lets the GPU finish in its own time. Header, device, texture and ring depend
 * on one another in that order, so the release methods differ in how far back they go.
 */
#include "filter/readback/rgb_intake.h"

#include "filter/convert/plane_copy.h"
#include "filter/log/format_text.h"
#include "filter/readback/mf_copy_image.h"
#include "channel/channel_codes.h"

#include <algorithm>
#include <cwchar>

namespace qz::readback {
namespace {

constexpr uint64_t kMFCopyImageMinBytes = 1u << 20;

uint64_t tick_ms() noexcept { return GetTickCount64(); }

int64_t qpc_now() noexcept {
    LARGE_INTEGER c{};
    QueryPerformanceCounter(&c);
    return c.QuadPart;
}

// Mapped rows into the relay's bottom-up layout: one MFCopyImage call with a
// negative destination stride for frames of 1 MiB or more, else row copies.
void copy_bottom_up(const uint8_t* src, uint64_t rowPitch, uint32_t width, uint32_t height, uint8_t* dst) noexcept {
    // A 1920x1080 frame has rows of 7680 bytes and 8294400 bytes in total, so it takes the
    // MFCopyImage path; 640x360 has 921600 and takes the row copies.
    const uint64_t rowBytes = uint64_t{width} * 4;
    const MFCopyImageFn copy = rowBytes * height >= kMFCopyImageMinBytes ? mf_copy_image() : nullptr;
    // The limits keep both strides within a LONG: a width of 2^29 would give rows of 2^31 bytes.
    // The destination starts at its last row, so the first source row lands at the bottom. A
    // failed call falls through to the row copies.
    if (copy && width < (1u << 29) && rowPitch <= INT32_MAX &&
        SUCCEEDED(copy(dst + (height - 1) * rowBytes, -static_cast<LONG>(rowBytes), src, static_cast<LONG>(rowPitch),
                       static_cast<DWORD>(rowBytes), height)))
        return;
    copy_plane(src, ptrdiff_t(rowPitch), dst, ptrdiff_t(rowBytes), size_t(rowBytes), -int(height));
}

}  // namespace

RgbIntake::RgbIntake(uint32_t index, LogSink log, std::unique_ptr<Nv12PassBackend> pass)
    : index_(index > 3 ? 3 : index),
      log_(log),
      header_(index_, ChannelFormat::RGB32, log),
      pass_(log, std::move(pass)) {}

RgbIntake::~RgbIntake() {
    release_gpu();
    header_.close();
}

void RgbIntake::log(const std::wstring& line) const {
    if (log_) log_(line);
}

void RgbIntake::configure(uint32_t width, uint32_t height, uint32_t fpsNumerator, uint32_t fpsDenominator) noexcept {
    header_.configure(width, height, fpsNumerator, fpsDenominator);
}

void RgbIntake::disable() noexcept {
    release_gpu();
    header_.disable();
}

// Acts at once on a demand that ends, but creates nothing for one that begins: read_rgb_frame
// makes the ring and prepares the pass when they are next needed.
void RgbIntake::set_demand(bool rgb, bool nv12) noexcept {
    if (rgbDemand_ && !rgb) release_rgb_ring();
    if (nv12Demand_ && !nv12) pass_.release_pass();
    rgbDemand_ = rgb;
    nv12Demand_ = nv12;
}

// The GPU stages and the ring's bookkeeping are cleared together, so no stage is left marked as
// filled without a texture behind it.
void RgbIntake::release_rgb_ring() noexcept {
    for (StageGpu& s : stages_) s = StageGpu{};
    ring_.reset();
}

// Keeps the device and the pass. Clearing the generation and the serial makes the next opened
// texture start afresh, with its current frame counted as new.
void RgbIntake::release_texture() noexcept {
    release_rgb_ring();
    texture_.reset();
    openedGeneration_ = 0;
    textureWidth_ = textureHeight_ = 0;
    lastCopiedSerial_ = 0;
    lastCopiedTimestamp_ = 0;
    lastDeliveredTimestamp_ = 0;
    lastLatencyNs_ = 0;
}

// The texture, the stages and the pass were created on the device, so they go before it does.
void RgbIntake::release_gpu() noexcept {
    release_texture();
    pass_.release_pass();
    device_.reset();
}

void RgbIntake::detach_header() noexcept {
    release_gpu();
    header_.detach();
}

void RgbIntake::release_texture_and_pass() noexcept {
    release_texture();
    pass_.release_pass();
}

// The callback drops what belongs to the texture but spares the device, which can serve the next
// texture on the same adapter.
bool RgbIntake::attach_header() {
    return header_.attach_live([this] { release_texture_and_pass(); });
}

// Keeps the header attached and a device ready on the producer's adapter, but holds no texture and
// takes no key. An adapter id of zero counts as not yet known. After a failed device creation the
// next attempt waits for kMaxRetryMs, while the header is still attached in each call.
void RgbIntake::follow() {
    if (header_.attach() == IntakeHeader::Attach::NotReady) return;
    release_texture_and_pass();
    const ChannelHeader h = header_.copy();
    const uint64_t now = tick_ms();
    if ((h.adapterLuidLow == 0 && h.adapterLuidHigh == 0) || now < deviceRetryTick_) return;
    if (device_.ensure(LUID{h.adapterLuidLow, h.adapterLuidHigh}).status != IntakeDevice::Status::Ready)
        deviceRetryTick_ = now + OpenBackoff::kMaxRetryMs;
}

// Needs device_ and texture_ in place, because the stages are modelled on the texture's
// description.
bool RgbIntake::create_rgb_ring() {
    if (!create_staging_stages(device_.device(), texture_->desc(), stages_)) return false;
    ring_.reset();
    return true;
}

bool RgbIntake::open_shared_texture() {
    return open_for_generation(
        header_, backoff_, texture_ != nullptr, openedGeneration_, [&] { release_texture(); }, [&] { release_gpu(); },
        [&](const ChannelHeader& h, std::wstring& failure) { return open_now(h, failure); }, log_);
}

// Works from the header copy it is given: device, texture, check against the header's size, then
// the ring. Until the check has passed the texture is held in a local, so an early return drops it
// and leaves texture_ untouched.
bool RgbIntake::open_now(const ChannelHeader& h, std::wstring& failure) {
    const IntakeDevice::Outcome d = device_.ensure(LUID{h.adapterLuidLow, h.adapterLuidHigh});
    if (d.status == IntakeDevice::Status::AdapterNotFound) {
        failure = L"OBS GPU adapter was not found in the DirectShow client process";
        return false;
    }
    if (d.status == IntakeDevice::Status::CreateFailed) {
        failure = format_line(L"RGB32 D3D11CreateDevice failed: 0x%08X", static_cast<unsigned>(d.hr));
        return false;
    }
    // A shared handle opens only on the adapter that created the resource, hence the device chosen
    // by the header's adapter id above.
    SharedTexture::Opened opened = SharedTexture::open(device_.device(), h.sharedHandle);
    if (!opened.texture) {
        failure = format_line(L"RGB32 OpenSharedResource/keyed mutex failed: 0x%08X", static_cast<unsigned>(opened.hr));
        return false;
    }
    const D3D11_TEXTURE2D_DESC& td = opened.texture->desc();
    if (!rgb_texture_matches(td.Format, td.Width, td.Height, h.width, h.height)) {
        failure = format_line(L"Rejected incompatible RGB32 texture: %ux%u format=%u", td.Width, td.Height,
                              static_cast<unsigned>(td.Format));
        return false;
    }
    // Stored before the ring is made, since create_rgb_ring reads texture_; a failure there must
    // therefore release it again.
    texture_ = std::move(opened.texture);
    if (rgbDemand_ && !create_rgb_ring()) {
        failure = L"Failed to allocate three-stage RGB32 D3D11 readback ring";
        release_gpu();
        return false;
    }
    textureWidth_ = h.width;
    textureHeight_ = h.height;
    ring_.reset_for_open();
    lastCopiedSerial_ = 0;
    lastCopiedTimestamp_ = 0;
    lastDeliveredTimestamp_ = 0;
    lastLatencyNs_ = 0;
    log(
        format_line(L"Opened QZ RIVU shared RGB texture: %ux%u @ %u/%u fps, generation=%lld, rgb-demand=%u "
                    L"nv12-demand=%u",
                    h.width, h.height, config().fpsNumerator, config().fpsDenominator,
                    static_cast<long long>(header_.generation()), rgbDemand_ ? 1u : 0u, nv12Demand_ ? 1u : 0u));
    return true;
}

void RgbIntake::poll_rgb_ring() {
    if (!rgb_ring_exists()) return;
    ring_.poll([&](int k) { return query_status(device_.context(), stages_[k].query.Get()); });
    // A completed copy that is not newer than the delivered frame goes.
    const int r = ring_.ready_stage();
    if (r >= 0 && ring_.stage(r).state == StageState::Completed &&
        ring_.stage(r).serial <= ring_.last_delivered_serial())
        ring_.free_delivered(r);
}

// Takes at most one new frame from the producer. The serial tells whether a frame is new, and the
// rate check may still pass over it. The RGB stage and the NV12 pass are filled during the same
// hold, so both see the same picture.
void RgbIntake::copy_under_key() {
    if (!texture_ || !header_.live()) return;
    const int64_t start = qpc_now();
    // The key is acquired with 1 here and released with 0 below, which hands the texture back to
    // the side waiting on 0.
    SharedTexture::Hold hold = texture_->hold(1);
    const SyncResult r = hold.result();
    if (sync_lost(r)) {
        // Saved first, because release_gpu sets openedGeneration_ to 0 and the backoff needs the
        // identity that failed.
        const TextureIdentity id{openedGeneration_, header_.copy().sharedHandle};
        const std::wstring line = format_line(L"Rgb readback synchronization lost: 0x%08X; reopening publisher",
                                              static_cast<unsigned>(r.code));
        // A removed or reset device never works again, and an abandoned
        // texture is the producer's loss: everything goes, device included.
        release_gpu();
        if (backoff_.failed(tick_ms(), id)) log(line);
        return;
    }
    if (!hold) return;  // the producer holds it: not an error
    const ChannelHeader h = header_.copy();
    const uint64_t s = static_cast<uint64_t>(header_.serial());
    const int64_t t = header_.frame_timestamp();
    uint32_t path = 2;  // no new frame
    // Only the copies run under the key; their completion queries and the
    // flushes follow the release (they stay behind the copies on the GPU).
    ID3D11Query* copied = nullptr;
    ID3D11Texture2D* rgbCopy = nullptr;  // this frame's RGB stage
    bool flush = false, dispatched = false;
    // Serial 0 means that no frame has been published yet.
    if (s != 0 && s != lastCopiedSerial_) {
        if (skip_for_rate({config().fpsNumerator, config().fpsDenominator}, {h.fpsNumerator, h.fpsDenominator}, t,
                          lastCopiedTimestamp_)) {
            path = 3;
        } else {
            // A negative timestamp counts as 0 for the pass and the rate check; the ring keeps the
            // value as it came.
            const int64_t tc = std::max<int64_t>(t, 0);
            path = 1;
            if (rgbDemand_ && rgb_ring_exists()) {
                const StagingRing::CopyPlan plan = ring_.plan_stage(s, t);
                if (plan.action == StagingRing::CopyAction::Copy) {
                    StageGpu& st = stages_[plan.stage];
                    if (FAILED(texture_->copy_to(device_.context(), st.texture.Get()))) {
                        ring_.abandon(plan.stage);
                    } else {
                        copied = st.query.Get();
                        rgbCopy = st.texture.Get();
                        flush = plan.flush;
                    }
                } else {
                    path = 4;  // every stage busy: the frame is lost for RGB
                }
            }
            // rgbCopy is null when there is no RGB demand, no free stage or a failed copy, so the
            // pass also gets the shared texture itself.
            if (nv12Demand_)
                dispatched = pass_.dispatch(*texture_, rgbCopy, {h.colorTransfer, h.colorRange, h.alphaMode}, s, tc);
            lastCopiedTimestamp_ = tc;
        }
        // A frame passed over for its rate is marked as seen too, but lastCopiedTimestamp_ stays,
        // so the next rate check measures from the last frame taken.
        lastCopiedSerial_ = s;
    }
    const HRESULT released = hold.release(0);
    lastKeyHoldQpc_ = qpc_now() - start;
    if (copied) device_.context()->End(copied);
    if (dispatched) pass_.complete_dispatch();
    if (flush) device_.context()->Flush();
    if (FAILED(released))
        log(format_line(L"RGB32 IDXGIKeyedMutex::ReleaseSync failed: 0x%08X path=%u", static_cast<unsigned>(released),
                        path));
}

// Delivers a finished stage without waiting for the GPU. If the stage is still being drawn it
// stays in the ring for a later call, while a failed or unusable mapping is reported to the ring.
bool RgbIntake::read_ready_stage(uint8_t* dst, uint64_t byteCount, int64_t* timestamp) {
    const int k = ring_.deliverable();
    if (k < 0 || byteCount != uint64_t{textureWidth_} * 4 * textureHeight_) return false;
    ID3D11Texture2D* tex = stages_[k].texture.Get();
    D3D11_MAPPED_SUBRESOURCE m{};
    const HRESULT hr = device_.context()->Map(tex, 0, D3D11_MAP_READ, D3D11_MAP_FLAG_DO_NOT_WAIT, &m);
    if (hr == DXGI_ERROR_WAS_STILL_DRAWING) return false;
    if (FAILED(hr)) {
        ring_.map_failed(k);
        return false;
    }
    const bool usable = rgb_mapping_usable(m.pData, m.RowPitch, textureWidth_, textureHeight_, byteCount);
    if (usable) copy_bottom_up(static_cast<const uint8_t*>(m.pData), m.RowPitch, textureWidth_, textureHeight_, dst);
    device_.context()->Unmap(tex, 0);
    if (!usable) {
        ring_.map_failed(k);
        return false;
    }
    const int64_t ts = ring_.stage(k).timestamp;
    const int64_t now = qpc_now_ns();
    lastDeliveredTimestamp_ = ts;
    // Both times are in nanoseconds: a frame stamped 5000000 and read at 8000000 has a latency of
    // 3000000, or 3 ms. A missing stamp or one in the future gives 0.
    lastLatencyNs_ = (ts == 0 || ts > now) ? 0 : now - ts;
    const bool fresh = ring_.delivered(k);
    header_.report_frame(ts, lastLatencyNs_, fresh);
    // Freed last, since delivered still refers to this stage.
    ring_.free_delivered(k);
    if (timestamp) *timestamp = ts;
    return true;
}

// One full step: attach, open, poll finished copies, copy a new frame, deliver a ready one. A null
// dst runs everything but the delivery and returns false, which is how the NV12 pass is fed alone.
// False therefore means that no RGB frame was written, not that something failed.
bool RgbIntake::read_rgb_frame(uint8_t* dst, uint64_t byteCount, int64_t* timestamp) {
    if (!attach_header() || !open_shared_texture()) return false;
    if ((dst && byteCount != uint64_t{textureWidth_} * textureHeight_ * 4) || config().width != textureWidth_ ||
        config().height != textureHeight_)
        return false;
    // Covers RGB demand that began after the texture was opened without a ring.
    if (rgbDemand_ && !rgb_ring_exists() && !create_rgb_ring()) {
        // Taken before release_texture clears the generation.
        const TextureIdentity id{openedGeneration_, header_.copy().sharedHandle};
        release_texture();
        if (backoff_.failed(tick_ms(), id)) log(L"Failed to allocate three-stage RGB32 D3D11 readback ring");
        return false;
    }
    poll_rgb_ring();
    // The pass is set up before the key is taken, so that the producer
    // never waits for a compile or for resource creation.
    const uint64_t serial = static_cast<uint64_t>(header_.serial());
    // The same test of the serial as in copy_under_key, so an unchanged frame costs no
    // preparation.
    if (nv12Demand_ && serial != 0 && serial != lastCopiedSerial_)
        pass_.prepare(device_.device(), device_.context(), textureWidth_, textureHeight_, tick_ms());
    copy_under_key();
    // copy_under_key may have dropped the texture after losing the key.
    if (!texture_ || !dst || !rgbDemand_) return false;
    return read_ready_stage(dst, byteCount, timestamp);
}

bool RgbIntake::read_nv12_output(uint8_t* dst, uint64_t byteCount, int64_t* timestamp) {
    if (!nv12Demand_) return false;
    return pass_.read_nv12_output(dst, byteCount, timestamp, tick_ms());
}

// Reports to the header when NV12 is the sole output; a stamp that is not positive or lies in the
// future gives a latency of 0.
void RgbIntake::report_nv12_frame(int64_t timestamp) noexcept {
    const int64_t now = qpc_now_ns();
    header_.report_frame(timestamp, timestamp > 0 && timestamp <= now ? now - timestamp : 0, true);
}

}  // namespace qz::readback
