#include "native/channel/channel_header_mapping.h"

#include "native/channel/object_names.h"

namespace qz {

ChannelHeaderMapping ChannelHeaderMapping::create(uint32_t format, uint32_t index) {
    ChannelHeaderMapping m;
    m.mapping_.reset(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kChannelHeaderSize,
                                        channel_header_name(format, index).c_str()));
    if (!m.mapping_) {
        m.error_ = GetLastError();
        return m;
    }
    m.view_.reset(MapViewOfFile(m.mapping_.get(), FILE_MAP_ALL_ACCESS, 0, 0, kChannelHeaderSize));
    if (!m.view_) {
        m.error_ = GetLastError();
        m.mapping_.reset();
    }
    return m;
}

ChannelHeaderMapping ChannelHeaderMapping::open(uint32_t format, uint32_t index, Access access) {
    ChannelHeaderMapping m;
    const DWORD rights = access == Access::ReadOnly ? FILE_MAP_READ : FILE_MAP_ALL_ACCESS;
    m.mapping_.reset(OpenFileMappingW(rights, FALSE, channel_header_name(format, index).c_str()));
    if (!m.mapping_) {
        m.error_ = GetLastError();
        return m;
    }
    // A mapping smaller than a header (made by someone else under this name)
    // fails here rather than faulting a reader later.
    m.view_.reset(MapViewOfFile(m.mapping_.get(), rights, 0, 0, kChannelHeaderSize));
    if (!m.view_) {
        m.error_ = GetLastError();
        m.mapping_.reset();
    }
    return m;
}

}  // namespace qz
