#include "native/channel/channel_header_mapping.h"

#include "native/channel/object_names.h"

namespace qz {

ChannelHeaderMapping ChannelHeaderMapping::create(uint32_t format, uint32_t index) {
    ChannelHeaderMapping m;
    m.map(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kChannelHeaderSize,
                             channel_header_name(format, index).c_str()),
          FILE_MAP_ALL_ACCESS);
    return m;
}

ChannelHeaderMapping ChannelHeaderMapping::open(uint32_t format, uint32_t index, Access access) {
    ChannelHeaderMapping m;
    const DWORD rights = access == Access::ReadOnly ? FILE_MAP_READ : FILE_MAP_ALL_ACCESS;
    m.map(OpenFileMappingW(rights, FALSE, channel_header_name(format, index).c_str()), rights);
    return m;
}

void ChannelHeaderMapping::map(HANDLE mapping, DWORD rights) {
    mapping_.reset(mapping);
    if (!mapping_) {
        error_ = GetLastError();
        return;
    }
    // A mapping smaller than a header (made by someone else under this name)
    // fails here rather than faulting a reader later.
    view_.reset(MapViewOfFile(mapping_.get(), rights, 0, 0, kChannelHeaderSize));
    if (!view_) {
        error_ = GetLastError();
        mapping_.reset();
    }
}

}  // namespace qz
