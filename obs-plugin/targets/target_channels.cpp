/*
 * Copies each OBS frame into a separate shared texture per selected camera and records it in that
 * camera's header. open() claims the cameras and initialises their headers, publish() then serves
 * those with a live receiver, and release() undoes it all. A camera gets its texture with the
 * first frame that finds a receiver, and loses it when the receiver goes, joins the read-back
 * group or stalls. The public methods take the mutex and the _locked ones expect it held. One
 * camera's failure does not keep the frame from the others.
 */
#include "obs-plugin/targets/target_channels.h"

#include "channel/channel_header_reader.h"
#include "channel/channel_header_writer.h"
#include "channel/win32/d3d_adapter.h"
#include "channel/win32/named_objects.h"
#include "channel/object_names.h"
#include "obs-plugin/core/fanout_rules.h"
#include "obs-plugin/core/log_throttle.h"

#include <bit>
#include <cstdio>

namespace {

using qz::ChannelFormat;
using qz::ChannelHeader;
using qz::header_load;

constexpr ChannelFormat kHeaderFormats[3] = {ChannelFormat::RGB32, ChannelFormat::NV12, ChannelFormat::YUY2};
constexpr uint32_t kStallLimit = 120;  // keyed-mutex timeouts in a row before the texture is dropped
constexpr uint32_t kInputPresenceLimit = 64;
constexpr int32_t kReleaseFailed = static_cast<int32_t>(0x80004005);

// Format values must run from 1 in the order of TargetSlot::headers: value 1 is slot 0, while 0
// would wrap round to a huge index.
size_t header_slot(ChannelFormat format) noexcept { return static_cast<size_t>(format) - 1; }

int64_t now_qpc() noexcept {
    LARGE_INTEGER c{};
    QueryPerformanceCounter(&c);
    return c.QuadPart;
}

// A receiver's fields of the live view, read atomically.
bool receiver_live(const ChannelHeader& view, int64_t now, int64_t frequency) noexcept {
    // Just these two fields reach the presence test; the rest of beat keeps its defaults.
    ChannelHeader beat{};
    beat.consumers = header_load(view.consumers);
    beat.consumerHeartbeatQpc = header_load(view.consumerHeartbeatQpc);
    return qz::header_receiver_present(beat, now, frequency);
}

// Usage, bind flags and CPU access are left out, so they play no part in whether a frame is
// accepted.
FrameShape shape_of(const D3D11_TEXTURE2D_DESC& d) noexcept {
    return {static_cast<uint32_t>(d.Format),
            d.Width,
            d.Height,
            d.MipLevels,
            d.ArraySize,
            d.SampleDesc.Count,
            d.SampleDesc.Quality};
}

}  // namespace

TargetChannels::TargetChannels() : pid_(GetCurrentProcessId()) {
    LARGE_INTEGER f{};
    QueryPerformanceFrequency(&f);
    // Stays positive even if the query fails, because the receiver test takes it as the tick rate.
    qpcFrequency_ = f.QuadPart > 0 ? f.QuadPart : 1;
}

TargetChannels::~TargetChannels() {
    for (TargetSlot& slot : slots_) {
        (void)slot.sharedTexture.release();  // left to the process's end, see the header
        // Must happen in the destructor body, while the mappings are still open; the members' own
        // destructors close the handles afterwards.
        for (HeaderSlot& h : slot.headers) {
            if (h.owned && h.mapping.valid()) qz::header_stop(*h.mapping.header(), pid_);
        }
    }
}

void TargetChannels::install_logger(FanoutLogger logger, FanoutWarning warning) {
    std::lock_guard lock(mutex_);
    logger_ = logger;
    warning_ = warning;
}

// Runs with mutex_ held, so a logger must not call back into a method that locks it. It gets a
// copy because the live header is shared with other processes.
void TargetChannels::log_event(const char* event, const ChannelHeader& header, int32_t result, uint32_t count) const {
    if (logger_) logger_(event, qz::copy_channel_header(&header), result, count);
}

// Null means that the camera has no part in the session, which is how the loops below skip it. The
// slot is found through spec_.format, so spec_ must not change while headers are still owned.
ChannelHeader* TargetChannels::session_header(TargetSlot& slot) const noexcept {
    HeaderSlot& h = slot.headers[header_slot(spec_.format)];
    return h.owned && h.mapping.valid() ? h.mapping.header() : nullptr;
}

bool TargetChannels::open(uint32_t mask, const SessionSpec& spec) {
    std::lock_guard lock(mutex_);
    // Comes before spec_ is replaced: after an NV12 session, a new RGB32 spec would make
    // session_header() pick the wrong header for the old texture's release. A refused mask or spec
    // therefore still ends the previous session.
    release_locked(false);
    if (mask == 0 || (mask & ~0xFu) || spec.width == 0 || spec.height == 0 || spec.fpsNumerator == 0 ||
        spec.fpsDenominator == 0)
        return false;
    spec_ = spec;
    // One RGB32 picture for several cameras: one read-back can serve them all.
    if (spec.format == ChannelFormat::RGB32 && std::popcount(mask) > 1) blocks_.prepare(mask, pid_, now_qpc());
    // The group has to be prepared by now, since open_slot() writes a block only while one is
    // active.
    for (uint32_t i = 0; i < qz::kMaxInstances; ++i) {
        if (!(mask >> i & 1u)) continue;
        if (!open_slot(i, spec)) {
            // All or nothing: if mask 0b0111 fails at camera 2, cameras 0 and 1 are given back as
            // well.
            release_locked(false);
            return false;
        }
    }
    return true;
}

// Returns at the first failure with the slot half filled and relies on open() to release it.
bool TargetChannels::open_slot(uint32_t index, const SessionSpec& spec) {
    TargetSlot& slot = slots_[index];
    qz::NamedObject event =
        qz::create_named_event(qz::active_producer_name(index), {.manualReset = true, .initiallySet = true});
    // An event that already exists means that someone still holds the name, so the camera counts
    // as taken.
    if (!event || event.existed) return false;
    slot.activeProducer = std::move(event.handle);
    if (slot.presence.register_presence(qz::PresenceRole::Input, index, kInputPresenceLimit) !=
        qz::PresenceResult::Registered)
        return false;
    for (ChannelFormat format : kHeaderFormats) {
        HeaderSlot& h = slot.headers[header_slot(format)];
        h.mapping = qz::ChannelHeaderMapping::create(static_cast<uint32_t>(format), index);
        if (!h.mapping.valid()) return false;
        qz::ChannelHeaderInit init =
            qz::plugin_header_init(format, index, spec.width, spec.height, spec.fpsNumerator, spec.fpsDenominator);
        // All three headers name the session format, including the two that carry no frames in
        // this session.
        init.activeTransport = spec.format;
        qz::init_channel_header(*h.mapping.header(), init, pid_, now_qpc());
        // Set only once the header is initialised, so that cleanup never stops or closes one this
        // session did not write.
        h.owned = true;
    }
    // The camera's block carries the epoch its RGB32 header got just now.
    const ChannelHeader& rgb = *slot.headers[header_slot(ChannelFormat::RGB32)].mapping.header();
    return !blocks_.active() || blocks_.write(index, header_load(rgb.epochQpc));
}

void TargetChannels::release(bool close) {
    std::lock_guard lock(mutex_);
    release_locked(close);
}

// Works on untouched and half-opened slots too, since null headers are skipped and the resets do
// nothing there.
void TargetChannels::release_locked(bool close) {
    blocks_.invalidate();
    for (uint32_t i = 0; i < qz::kMaxInstances; ++i) {
        TargetSlot& slot = slots_[i];
        if (ChannelHeader* h = session_header(slot)) {
            if (slot.sharedTexture) log_event("session-stop", *h, 0, slot.consecutiveTimeouts);
            // The header lets go of the texture while the texture still exists; the reset follows.
            qz::header_release(*h, pid_, true);
        }
        slot.sharedTexture.reset();
        slot.consecutiveTimeouts = 0;
        slot.createFailures = slot.copyFailures = 0;
        slot.following = false;
        for (HeaderSlot& hs : slot.headers) {
            if (hs.owned && hs.mapping.valid()) {
                if (close)
                    qz::close_channel_header(*hs.mapping.header(), pid_, now_qpc());
                else
                    qz::header_stop(*hs.mapping.header(), pid_);
            }
            hs.mapping.reset();
            hs.owned = false;
        }
        // Goes after the headers, so the camera's name stays taken while they are still being
        // written.
        slot.activeProducer.reset();
        slot.presence.close_presence_markers();
    }
    // The next session's first accepted frame gets serial 1 again.
    publishCounter_ = 0;
    frameRefusals_ = 0;
}

// One clock reading serves all cameras. Receivers on cameras 0 and 2 give 0b0101, and without a
// session the result is 0.
uint32_t TargetChannels::live_receiver_mask() {
    std::lock_guard lock(mutex_);
    const int64_t now = now_qpc();
    uint32_t mask = 0;
    for (uint32_t i = 0; i < qz::kMaxInstances; ++i) {
        if (ChannelHeader* h = session_header(slots_[i]); h && receiver_live(*h, now, qpcFrequency_)) mask |= 1u << i;
    }
    return mask;
}

// The session stays open: the next published frame makes new textures for cameras that still have
// a receiver.
void TargetChannels::stop_textures(const char* event) {
    std::lock_guard lock(mutex_);
    for (uint32_t i = 0; i < qz::kMaxInstances; ++i) release_texture_locked(i, event, 0);
}

// Can be called for each frame, since it logs only while there is a texture to drop. It leaves
// createFailures alone: publish_locked() calls it after a failed creation, and a reset would make
// each failure count as the first in a row.
void TargetChannels::release_texture_locked(uint32_t index, const char* event, int32_t result) {
    TargetSlot& slot = slots_[index];
    if (ChannelHeader* h = session_header(slot)) {
        if (slot.sharedTexture) log_event(event, *h, result, slot.consecutiveTimeouts);
        qz::header_release(*h, pid_, true);
    }
    slot.sharedTexture.reset();
    slot.consecutiveTimeouts = 0;
}

void TargetChannels::set_color(const qz::ColorDescription& color) {
    std::lock_guard lock(mutex_);
    for (TargetSlot& slot : slots_) {
        // Ownership is also checked in the shared header itself, not just in the slot's owned
        // flag.
        if (ChannelHeader* h = session_header(slot); h && qz::header_owned_by(*h, pid_))
            qz::header_set_color(*h, color);
    }
}

// On success, format is what the cameras' textures are created with, in place of desc.Format; on
// refusal it is left unwritten.
bool TargetChannels::frame_accepted(const D3D11_TEXTURE2D_DESC& desc, uint32_t& format) {
    const auto accepted = accepted_frame_format(spec_.format, spec_.width, spec_.height, shape_of(desc));
    if (accepted) {
        // One accepted frame ends the row, so the next refusal is reported as a first one.
        frameRefusals_ = 0;
        format = *accepted;
        return true;
    }
    if (warning_ && log_due(++frameRefusals_)) {
        char text[200];
        std::snprintf(text, sizeof(text),
                      "frame refused: format=%u %ux%u, the session takes %ux%u (refusals in a row=%llu)",
                      static_cast<unsigned>(desc.Format), desc.Width, desc.Height, spec_.width, spec_.height,
                      static_cast<unsigned long long>(frameRefusals_));
        warning_(text);
    }
    return false;
}

uint32_t TargetChannels::publish(ID3D11Device* device, ID3D11DeviceContext* context, qz::SharedTexture& frame,
                                 uint64_t timestamp_ns, bool* published_any) {
    if (published_any) *published_any = false;
    if (!device || !context) return 0;
    std::lock_guard lock(mutex_);
    // The reference type is spelled out because deduction would choose a by-value parameter and
    // try to copy the SharedTexture.
    return publish_locked<qz::SharedTexture&>(device, context, frame, frame.desc(), timestamp_ns, published_any);
}

uint32_t TargetChannels::publish(ID3D11Device* device, ID3D11DeviceContext* context, ID3D11Texture2D* frame,
                                 uint64_t timestamp_ns, bool* published_any) {
    if (published_any) *published_any = false;
    if (!device || !context || !frame) return 0;
    D3D11_TEXTURE2D_DESC desc{};
    frame->GetDesc(&desc);
    std::lock_guard lock(mutex_);
    return publish_locked(device, context, frame, desc, timestamp_ns, published_any);
}

void TargetChannels::serve_follower(uint32_t index, ChannelHeader& h, ID3D11Device* device, int64_t timestamp,
                                    int64_t serial, int64_t now) {
    TargetSlot& slot = slots_[index];
    // Done once per joining: publish_locked() clears the flag when the camera stops following, so
    // a later return is set up and logged again. Either branch below logs the event once.
    if (!slot.following) {
        slot.following = true;
        // The producer's adapter, so that the receiver has its device ready
        // should it become the group's reader.
        if (const auto luid = qz::device_adapter_luid(device)) qz::header_set_adapter(h, luid->LowPart, luid->HighPart);
        if (slot.sharedTexture)
            release_texture_locked(index, "shared-readback-follower", 0);
        else
            log_event("shared-readback-follower", h, 0, 0);
    }
    // Comes after the texture release above, so the header ends up stamped with this frame rather
    // than released.
    qz::header_plugin_frame_published(h, timestamp, serial, now);
}

// A camera's bit is set only when it was served. With cameras 0 and 1 live and camera 1 timing
// out, the result is 0b01 and *published_any is false.
template <class Frame>
uint32_t TargetChannels::publish_locked(ID3D11Device* device, ID3D11DeviceContext* context, Frame frame,
                                        const D3D11_TEXTURE2D_DESC& frame_desc, uint64_t timestamp_ns,
                                        bool* published_any) {
    uint32_t format = 0;
    if (!frame_accepted(frame_desc, format)) return 0;
    const int64_t now = now_qpc();
    // All cameras share the frame's serial, and a refused frame uses none. A camera that misses
    // serial 8 goes from 7 to 9.
    const int64_t serial = ++publishCounter_;
    const auto stamp = static_cast<int64_t>(timestamp_ns);
    bool attempted = false, ok = true;
    uint32_t mask = 0;
    for (uint32_t m = 0; m < qz::kMaxInstances; ++m) {
        TargetSlot& slot = slots_[m];
        ChannelHeader* h = session_header(slot);
        if (!h) continue;
        if (!receiver_live(*h, now, qpcFrequency_)) {
            // Not counted as an attempt, so a camera without a receiver does not turn
            // *published_any false.
            release_texture_locked(m, "no-live-receiver", 0);
            continue;
        }
        attempted = true;
        // Asked again for each frame, so a receiver that joins or leaves the group changes path
        // with the next one.
        if (blocks_.follows(m)) {
            serve_follower(m, *h, device, stamp, serial, now);
            mask |= 1u << m;
            continue;
        }
        slot.following = false;
        if (!slot.sharedTexture) {
            D3D11_TEXTURE2D_DESC desc = frame_desc;
            desc.Format = static_cast<DXGI_FORMAT>(format);
            desc.Usage = D3D11_USAGE_DEFAULT;
            desc.BindFlags = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
            desc.CPUAccessFlags = 0;
            qz::SharedTexture::Created created = qz::SharedTexture::create(device, desc);
            const auto luid = qz::device_adapter_luid(device);
            if (!created.texture || !luid) {
                // Tried again with the next frame; said the first time in a row and every 600th.
                if (log_due(++slot.createFailures))
                    log_event("texture-create-failed", *h, created.texture ? E_FAIL : created.hr,
                              slot.consecutiveTimeouts);
                // There is no texture at this point, so the event name is not logged; the call
                // releases the header.
                release_texture_locked(m, "session-stop", 0);
                ok = false;
                continue;
            }
            slot.createFailures = 0;
            slot.sharedTexture = std::move(created.texture);
            qz::header_set_plugin_texture(*h, slot.sharedTexture->handle(), luid->LowPart, luid->HighPart);
            log_event("texture-created", *h, 0, 0);
        }
        // The keyed mutex passes the texture back and forth: key 0 is this side's turn, key 1 the
        // receiver's. A receiver that has not handed the last frame back makes this a miss, not a
        // wait.
        qz::SharedTexture::Hold hold = slot.sharedTexture->hold(0);
        if (!hold) {
            const qz::SyncResult sync = hold.result();
            qz::header_mutex_missed(*h);
            ok = false;
            // An abandoned mutex costs the texture at once, while timeouts are tolerated until the
            // 120th in a row, two seconds at 60 frames per second. Either way the next frame for a
            // live receiver makes a new one.
            if (sync.status == qz::SyncStatus::Abandoned) {
                release_texture_locked(m, "abandoned-mutex", sync.code);
            } else if (++slot.consecutiveTimeouts >= kStallLimit) {
                release_texture_locked(m, "stalled-mutex", sync.code);
            }
            continue;
        }
        slot.consecutiveTimeouts = 0;
        if (const HRESULT hr = slot.sharedTexture->copy_from(context, frame); FAILED(hr)) {
            // Nothing new in the texture: handed back to this side, no frame announced.
            hold.release(0);
            if (log_due(++slot.copyFailures)) log_event("copy-failed", *h, hr, 0);
            ok = false;
            continue;
        }
        slot.copyFailures = 0;
        // Stamped before the hand-over, so a receiver that gets key 1 already finds this frame's
        // serial and time.
        qz::header_plugin_frame_published(*h, stamp, serial, now);
        // Without a successful hand-over the texture cannot go on alternating between the sides,
        // so it is dropped and the camera does not count as served.
        if (FAILED(hold.release(1))) {
            release_texture_locked(m, "release-failed", kReleaseFailed);
            ok = false;
            continue;
        }
        mask |= 1u << m;
    }
    if (published_any) *published_any = attempted && ok;
    return mask;
}
