#pragma once
// ConsumerRequestWriter: the intake's consumer request block
// (consumer_request_name: "...Instance.<n>.ConsumerRequest.v3", 128 bytes).
// It owns the mapping and its view. Used by one thread (the pump's).
//
// Nothing in this system reads the block. A block that exists with another
// layout (left by another writer) is neither used nor overwritten:
// publish() then answers false, and callers must go on reading frames; the
// result is informational only.
#include "filter/demand/consumer_request_block.h"
#include "filter/log/log_sink.h"
#include "channel/win32/win_handle.h"

#include <cstdint>

namespace qz {

class ConsumerRequestWriter {
public:
    ConsumerRequestWriter(uint32_t index, ChannelFormat format, LogSink log = {})
        : index_(index), format_(format), log_(std::move(log)) {}
    ~ConsumerRequestWriter() { close(); }
    ConsumerRequestWriter(const ConsumerRequestWriter&) = delete;
    ConsumerRequestWriter& operator=(const ConsumerRequestWriter&) = delete;

    // publish_consumer_request: maps the block on first use, then writes the
    // request (clamped) and marks it active. False when the block cannot be
    // made or has another layout.
    bool publish(uint32_t width, uint32_t height, uint32_t fpsNumerator, uint32_t fpsDenominator);
    // close_consumer_request: clears active when the block is ours, unmaps.
    void close() noexcept;

    bool mapped() const noexcept { return static_cast<bool>(view_); }

private:
    request::ConsumerRequestBlock& block() const noexcept { return *view_.as<request::ConsumerRequestBlock>(); }

    uint32_t index_;
    ChannelFormat format_;
    LogSink log_;
    UniqueHandle mapping_;
    MappedView view_;
};

}  // namespace qz
