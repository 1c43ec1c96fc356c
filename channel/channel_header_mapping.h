#pragma once
// The named 320-byte mapping that holds one camera's ChannelHeader of one
// format: created by its producer, opened by receivers and testers. The
// only code that creates or opens a channel header mapping.
#include "channel/channel_header.h"
#include "channel/win32/win_handle.h"

#include <cstdint>

namespace qz {

class ChannelHeaderMapping {
public:
    enum class Access { ReadOnly, ReadWrite };

    ChannelHeaderMapping() = default;
    // Producer: CreateFileMappingW on the page file (an existing mapping of
    // the name is opened), full access. Check valid(); error() on failure.
    static ChannelHeaderMapping create(ChannelFormat format, uint32_t index);
    // Receiver / tester: opens an existing mapping. not_found() tells an
    // absent mapping from other failures.
    static ChannelHeaderMapping open(ChannelFormat format, uint32_t index, Access access);
    // The format as its code (kept while callers move to ChannelFormat).
    static ChannelHeaderMapping create(uint32_t format, uint32_t index) {
        return create(static_cast<ChannelFormat>(format), index);
    }
    static ChannelHeaderMapping open(uint32_t format, uint32_t index, Access access) {
        return open(static_cast<ChannelFormat>(format), index, access);
    }

    bool valid() const noexcept { return static_cast<bool>(view_); }
    DWORD error() const noexcept { return error_; }
    bool not_found() const noexcept { return error_ == ERROR_FILE_NOT_FOUND; }
    // The shared view (write only through the producer's operations). For
    // reading, copy it out: copy_channel_header(view()).
    ChannelHeader* header() const noexcept { return view_.as<ChannelHeader>(); }
    const void* view() const noexcept { return view_.get(); }
    void reset() noexcept {
        view_.reset();
        mapping_.reset();
    }

private:
    // Takes the created or opened mapping and maps the header.
    void map(UniqueHandle mapping, DWORD error, DWORD rights);

    UniqueHandle mapping_;
    MappedView view_;
    DWORD error_ = 0;
};

}  // namespace qz
