#include "filter/readback/intake_header.h"

#include "filter/log/format_text.h"
#include "channel/channel_header_reader.h"
#include "channel/object_names.h"

namespace qz::readback {

// log_ is copied from log before request_ takes it by move. This relies on log_ being declared
// before request_, since members are initialised in declaration order.
IntakeHeader::IntakeHeader(uint32_t index, ChannelFormat format, LogSink log)
    : index_(index > 3 ? 3 : index), format_(format), log_(log), request_(index_, format, std::move(log)) {}

bool IntakeHeader::valid() const noexcept {
    if (!mapped()) return false;
    return check_channel_header(copy(), static_cast<uint32_t>(format_), index_) == HeaderFault::None;
}

bool IntakeHeader::live() const noexcept {
    return mapped() && header_carries_frames(copy(), static_cast<uint32_t>(format_), index_);
}

ChannelHeader IntakeHeader::copy() const noexcept { return copy_channel_header(mapping_.view()); }

void IntakeHeader::configure(uint32_t width, uint32_t height, uint32_t fpsNumerator, uint32_t fpsDenominator) noexcept {
    config_ = {width, height, fpsNumerator ? fpsNumerator : 60, fpsDenominator ? fpsDenominator : 1};
}

void IntakeHeader::refresh_consumer_fields() noexcept {
    ChannelHeader* h = view();
    header_store(h->requestedWidth, config_.width);
    header_store(h->requestedHeight, config_.height);
    header_store(h->requestedFpsNumerator, config_.fpsNumerator);
    header_store(h->requestedFpsDenominator, config_.fpsDenominator);
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    header_store(h->consumerHeartbeatQpc, static_cast<int64_t>(now.QuadPart));
}

IntakeHeader::Attach IntakeHeader::attach() {
    if (!enabled_) return Attach::NotReady;
    // Nothing reads the request block: one left with another layout is not
    // ours to fix and must not stop the read-back.
    request_.publish(config_.width, config_.height, config_.fpsNumerator, config_.fpsDenominator);
    if (!mapped()) {
        mapping_ = ChannelHeaderMapping::open(format_, index_, ChannelHeaderMapping::Access::ReadWrite);
        if (!mapping_.valid()) return Attach::NotReady;
        if (!valid()) {
            detach();
            return Attach::NotReady;
        }
        header_store(view()->consumers, int32_t{1});
        attached_ = true;
        refresh_consumer_fields();
        if (log_)
            log_(format_line(L"Attached QZ RIVU %u %ls control mapping", index_ + 1, channel_format_name(format_)));
    } else {
        if (!valid()) return Attach::NotReady;  // stays mapped, never written
        refresh_consumer_fields();
    }
    return live() ? Attach::Ready : Attach::Dropped;
}

void IntakeHeader::report_frame(int64_t timestampNs, int64_t latencyNs, bool newFrame) noexcept {
    if (!mapped() || !valid()) return;
    header_store(view()->consumerFrameTimestampNs, timestampNs);
    header_store(view()->consumerLatencyNs, latencyNs);
    if (newFrame) header_add(view()->consumerFrames, int64_t{1});
}

void IntakeHeader::detach() noexcept {
    // attached_ limits this write to a header that attach accepted. Clearing it makes a second
    // call harmless, as when close runs again from the destructor.
    if (attached_ && mapped()) header_store(view()->consumers, int32_t{0});
    attached_ = false;
    mapping_.reset();
}

void IntakeHeader::close() noexcept {
    detach();
    request_.close();
}

void IntakeHeader::disable() noexcept {
    enabled_ = false;
    config_ = IntakeConfig{};
    close();
}

HeaderGeometry read_header_geometry(ChannelFormat format, uint32_t index) {
    // This mapping is local and read-only, so reading the geometry does not announce a consumer.
    const auto m = ChannelHeaderMapping::open(format, index, ChannelHeaderMapping::Access::ReadOnly);
    if (!m.valid()) return {};
    return header_geometry(copy_channel_header(m.view()), format, index);
}

int64_t qpc_now_ns() noexcept {
    LARGE_INTEGER c{}, f{};
    // A failed call or a non-positive value ends here, before the frequency is used for the
    // conversion.
    if (!QueryPerformanceCounter(&c) || !QueryPerformanceFrequency(&f) || c.QuadPart <= 0 || f.QuadPart <= 0) return 0;
    return qpc_to_ns(c.QuadPart, f.QuadPart);
}

}  // namespace qz::readback
