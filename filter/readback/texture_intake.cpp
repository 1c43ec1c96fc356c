/*
 * Copies frames from a producer's shared D3D11 texture into a buffer supplied by the caller.
 * read_frame() drives it: attach to the header, open the texture if needed, then either copy
 * directly from process memory or go through staging textures, where a GPU copy is issued in one
 * step and mapped once it has finished. ring_ decides what to copy and deliver, while stages_
 * holds the matching GPU objects under the same index. Access to the texture is guarded by its
 * keyed mutex, acquired with key 1 and released with key 0. Losing that synchronization drops all
 * GPU state, and a later call opens it again.
 */
#include "filter/readback/texture_intake.h"

#include "filter/log/format_text.h"
#include "filter/media/media_types.h"

#include <cstring>

namespace qz::readback {
namespace {

bool is_nv12(ChannelFormat format) { return format == ChannelFormat::NV12; }

uint64_t tick_ms() noexcept { return GetTickCount64(); }

}  // namespace

// Indexes above 3 are clamped, so 7 becomes 3. `log` is copied into log_ and then moved into
// header_, so log_ has to be declared ahead of header_: members are initialized in declaration
// order.
TextureIntake::TextureIntake(uint32_t index, ChannelFormat format, LogSink log)
    : index_(index > 3 ? 3 : index), format_(format), log_(log), header_(index_, format, std::move(log)) {}

TextureIntake::~TextureIntake() {
    release_gpu();
    header_.close();
}

const wchar_t* TextureIntake::name() const noexcept { return is_nv12(format_) ? L"NV12" : L"YUY2"; }

void TextureIntake::log(const std::wstring& line) const {
    if (log_) log_(line);
}

void TextureIntake::configure(uint32_t width, uint32_t height, uint32_t fpsNumerator,
                              uint32_t fpsDenominator) noexcept {
    header_.configure(width, height, fpsNumerator, fpsDenominator);
}

void TextureIntake::disable() noexcept {
    release_gpu();
    header_.disable();
}

// Based on the size recorded when the texture was opened, not the configured one;
// release_texture() sets both dimensions back to zero.
uint64_t TextureIntake::texture_frame_bytes() const noexcept {
    return frame_bytes(format_, textureWidth_, textureHeight_);
}

// Textures and queries go before the device they were created on.
void TextureIntake::release_gpu() noexcept {
    release_texture();
    device_.reset();
}

// Keeps device_, so the next texture can be opened without necessarily creating a device again.
// Everything tied to the old texture is cleared together, lest stale stages or sizes be used with
// a new one.
void TextureIntake::release_texture() noexcept {
    for (StageGpu& s : stages_) s = StageGpu{};
    texture_.reset();
    openedGeneration_ = 0;
    textureWidth_ = textureHeight_ = 0;
    lastDeliveredTimestamp_ = 0;
    lastLatencyNs_ = 0;
    ring_.reset();
}

void TextureIntake::detach_header() noexcept {
    release_gpu();
    header_.detach();
}

bool TextureIntake::attach_header() {
    return header_.attach_live([this] { release_gpu(); });
}

// Passes both levels of cleanup to the helper: release_texture() keeps the device, release_gpu()
// drops it too. open_now() leaves openedGeneration_ alone; it is handed over here.
bool TextureIntake::open_shared_texture() {
    return open_for_generation(
        header_, backoff_, texture_ != nullptr, openedGeneration_, [&] { release_texture(); }, [&] { release_gpu(); },
        [&](const ChannelHeader& h, std::wstring& failure) { return open_now(h, failure); }, log_);
}

// Checks everything before texture_ and its size are set, so a failed attempt leaves those members
// as they were and explains itself in `failure`.
bool TextureIntake::open_now(const ChannelHeader& h, std::wstring& failure) {
    // The device must be on the adapter the header names, since the shared handle is opened on
    // that device.
    const IntakeDevice::Outcome d = device_.ensure(LUID{h.adapterLuidLow, h.adapterLuidHigh});
    if (d.status == IntakeDevice::Status::AdapterNotFound) {
        failure = format_line(L"%ls bridge GPU adapter was not found in the DirectShow client process", name());
        return false;
    }
    if (d.status == IntakeDevice::Status::CreateFailed) {
        failure = format_line(L"%ls D3D11CreateDevice failed: 0x%08X", name(), static_cast<unsigned>(d.hr));
        return false;
    }
    SharedTexture::Opened opened = SharedTexture::open(device_.device(), h.sharedHandle);
    if (!opened.texture) {
        failure =
            format_line(L"%ls OpenSharedResource/keyed mutex failed: 0x%08X", name(), static_cast<unsigned>(opened.hr));
        return false;
    }
    const D3D11_TEXTURE2D_DESC& td = opened.texture->desc();
    // The texture's real description is compared with what the header announces, so later copies
    // do not rely on the header's word alone.
    if (!texture_matches(format_, td.Format, td.Width, td.Height, h.width, h.height)) {
        failure = is_nv12(format_)
                      ? format_line(L"Rejected incompatible NV12 texture: %ux%u format=%u", td.Width, td.Height,
                                    static_cast<unsigned>(td.Format))
                      : format_line(L"Rejected incompatible packed YUY2 texture: physical=%ux%u video=%ux%u format=%u",
                                    td.Width, td.Height, h.width, h.height, static_cast<unsigned>(td.Format));
        return false;
    }
    // A frame in memory is read straight into the relay slot: no ring.
    if ((!opened.texture->in_memory() || stagingRingForced_) && !create_staging_stages(device_.device(), td, stages_)) {
        failure = format_line(L"Failed to allocate three-stage %ls D3D11 readback ring", name());
        return false;
    }
    texture_ = std::move(opened.texture);
    // The video size from the header, not the texture's own, which the packed YUY2 messages report
    // separately as the physical size.
    textureWidth_ = h.width;
    textureHeight_ = h.height;
    ring_.reset_for_open();
    lastDeliveredTimestamp_ = 0;
    lastLatencyNs_ = 0;
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    openQpc_ = now.QuadPart;
    // Read after the ring's reset, so together with openQpc_ it marks where this opening started.
    deliveredAtOpen_ = ring_.counters().delivered;
    const long long generation = static_cast<long long>(header_.generation());
    const std::wstring opened_line =
        is_nv12(format_)
            ? format_line(
                  L"Opened QZ RIVU NV12 shared texture: %ux%u @ %u/%u fps, generation=%lld, staging=3, CPU "
                  L"pool=0, delivery=shared-relay-slot, flush=adaptive-pressure, color=Rec.709/limited",
                  h.width, h.height, config().fpsNumerator, config().fpsDenominator, generation)
            : format_line(
                  L"Opened QZ RIVU packed YUY2 shared texture: %ux%u @ %u/%u fps, generation=%lld, "
                  L"physical=%ux%u RGBA8, staging=3, CPU pool=0, delivery=shared-relay-slot, "
                  L"flush=adaptive-pressure, color=Rec.709/limited 4:2:2",
                  h.width, h.height, config().fpsNumerator, config().fpsDenominator, generation, td.Width, td.Height);
    log(opened_line);
    return true;
}

void TextureIntake::poll_staging_ring() {
    ring_.poll([&](int k) { return query_status(device_.context(), stages_[k].query.Get()); });
}

void TextureIntake::lose_sync(const SyncResult& r) {
    // Taken before release_gpu(), which sets openedGeneration_ to zero; built later, the identity
    // would no longer name the lost texture.
    const TextureIdentity id{openedGeneration_, header_.copy().sharedHandle};
    const std::wstring line = format_line(L"%ls readback synchronization lost: 0x%08X; reopening publisher",
                                          is_nv12(format_) ? L"Nv12" : L"Yuy2", static_cast<unsigned>(r.code));
    // A removed or reset device never works again, and an abandoned
    // texture is the producer's loss: everything goes, device included.
    release_gpu();
    // The producer answers with a new texture; until then the same one
    // is not reopened on every cycle.
    if (backoff_.failed(tick_ms(), id)) log(line);
}

// Key 0 hands the texture back to the producer. `copied` means that a copy was planned, not that
// it succeeded; without one, a failed release is not logged.
void TextureIntake::release_key(SharedTexture::Hold& hold, bool copied) {
    const HRESULT released = hold.release(0);
    if (FAILED(released) && copied)
        log(format_line(L"%ls IDXGIKeyedMutex::ReleaseSync failed: 0x%08X", name(), static_cast<unsigned>(released)));
}

// Both callers hold the key here, so the producer is not writing the texture meanwhile. The ring
// gets the configured frame rate as well as the header's.
StagingRing::CopyPlan TextureIntake::plan_copy() {
    const ChannelHeader h = header_.copy();
    const uint64_t s = static_cast<uint64_t>(header_.serial());
    const int64_t t = header_.frame_timestamp();
    return ring_.plan_copy(s, t, {config().fpsNumerator, config().fpsDenominator}, {h.fpsNumerator, h.fpsDenominator});
}

void TextureIntake::issue_staging_copy() {
    if (!texture_ || !header_.live()) return;
    SharedTexture::Hold hold = texture_->hold(1);
    // lose_sync() resets texture_, which is how read_frame() notices the loss afterwards.
    if (sync_lost(hold.result())) return lose_sync(hold.result());
    if (!hold) return;  // the producer holds it: not an error
    const auto plan = plan_copy();
    if (plan.action == StagingRing::CopyAction::Copy) {
        StageGpu& st = stages_[plan.stage];
        if (FAILED(texture_->copy_to(device_.context(), st.texture.Get()))) {
            ring_.abandon(plan.stage);
        } else {
            // An event query completes once the commands before it have finished, so it must be
            // ended after the copy for poll_staging_ring() to report on that copy.
            device_.context()->End(st.query.Get());
            if (plan.flush) device_.context()->Flush();
        }
    }
    // Reached whether or not anything was copied, as the producer cannot go on until the key is
    // back.
    release_key(hold, plan.action == StagingRing::CopyAction::Copy);
}

bool TextureIntake::read_ready_stage(uint8_t* dst, uint64_t byteCount, int64_t* timestamp) {
    const int k = ring_.deliverable();
    // A negative index means that no stage is ready. A wrong byte count is refused before anything
    // is mapped.
    if (k < 0 || byteCount != texture_frame_bytes()) return false;
    ID3D11Texture2D* tex = stages_[k].texture.Get();
    D3D11_MAPPED_SUBRESOURCE m{};
    const HRESULT hr = device_.context()->Map(tex, 0, D3D11_MAP_READ, D3D11_MAP_FLAG_DO_NOT_WAIT, &m);
    // Not a failure: the stage keeps its state in the ring and can be tried on a later call,
    // without blocking this one.
    if (hr == DXGI_ERROR_WAS_STILL_DRAWING) return false;
    if (FAILED(hr)) {
        ring_.map_failed(k);
        return false;
    }
    // NV12 has a half-height chroma plane below the luma, so 1080 lines make 1620 rows; YUY2 keeps
    // 1080. With a RowPitch of 2048 the mapped NV12 size passed on is 3,317,760 bytes.
    const uint64_t rows = is_nv12(format_) ? uint64_t{textureHeight_} * 3 / 2 : textureHeight_;
    const bool copied = copy_mapped_frame(format_, textureWidth_, textureHeight_, static_cast<const uint8_t*>(m.pData),
                                          m.RowPitch, uint64_t{m.RowPitch} * rows, dst);
    device_.context()->Unmap(tex, 0);
    if (!copied) {
        ring_.map_failed(k);
        return false;
    }
    deliver_stage(k, timestamp);
    return true;
}

// The frame is in this process's memory (the stand-in): copied under the
// key straight into the slot, as a stage that completes at once. No GPU
// work at all, so the runtime's command thread has nothing to wake for.
bool TextureIntake::read_held_frame(uint8_t* dst, uint64_t byteCount, int64_t* timestamp) {
    // texture_ must be set, which read_frame() ensures by opening it first.
    if (!header_.live()) return false;
    SharedTexture::Hold hold = texture_->hold(1);
    if (sync_lost(hold.result())) {
        lose_sync(hold.result());
        return false;
    }
    if (!hold) return false;
    const auto plan = plan_copy();
    bool copied = false;
    if (plan.action == StagingRing::CopyAction::Copy) {
        const SharedTexture::Memory m = texture_->held_memory();
        // The whole block must match the requested size exactly, because it is copied in one piece
        // with no row pitch handling.
        copied = m.data && m.bytes() == byteCount;
        if (copied) {
            std::memcpy(dst, m.data, byteCount);
            // There is no query to wait for, so the stage is marked done by hand before
            // deliver_stage() uses it.
            ring_.complete(plan.stage, QueryStatus::Done);
        } else {
            ring_.abandon(plan.stage);
        }
    }
    release_key(hold, plan.action == StagingRing::CopyAction::Copy);
    // Also the way out when the plan was not to copy: the caller gets false and no timestamp.
    if (!copied) return false;
    deliver_stage(plan.stage, timestamp);
    return true;
}

void TextureIntake::deliver_stage(int k, int64_t* timestamp) {
    // Read before ring_.delivered() is told about the stage, while it still describes this frame.
    const int64_t ts = ring_.stage(k).timestamp;
    const int64_t now = qpc_now_ns();
    lastDeliveredTimestamp_ = ts;
    // A missing timestamp or one in the future counts as zero latency, never negative. With ts
    // 5,000,000 and now 12,000,000 the result is 7,000,000 ns, or 7 ms.
    lastLatencyNs_ = (ts == 0 || ts > now) ? 0 : now - ts;
    const bool fresh = ring_.delivered(k);
    header_.report_frame(ts, lastLatencyNs_, fresh);
    if (timestamp) *timestamp = ts;
}

bool TextureIntake::frame_pending() const noexcept {
    // With no texture, or one from another generation, the answer is yes, because read_frame() has
    // to run for the texture to be opened.
    if (!texture_ || header_.generation() != openedGeneration_) return true;
    return static_cast<uint64_t>(header_.serial()) != ring_.last_copied_serial() || ring_.pending();
}

bool TextureIntake::read_frame(uint8_t* dst, uint64_t byteCount, int64_t* timestamp) {
    if (!dst || !attach_header()) return false;
    if (!open_shared_texture()) return false;
    // The caller's buffer, the configured size and the opened texture must all agree; a mismatch
    // yields no frame rather than a scaled or cut one.
    if (byteCount != texture_frame_bytes() || config().width != textureWidth_ || config().height != textureHeight_)
        return false;
    if (texture_->in_memory() && !stagingRingForced_) return read_held_frame(dst, byteCount, timestamp);
    // Polled first, so that the copy plan and the delivery below both see which stages have
    // finished. A copy issued in this call may well be delivered by a later one.
    poll_staging_ring();
    issue_staging_copy();
    // issue_staging_copy() returns nothing, so this test is what keeps read_ready_stage() from
    // using a device that has just been released.
    if (!texture_) return false;  // synchronisation lost
    return read_ready_stage(dst, byteCount, timestamp);
}

}  // namespace qz::readback
