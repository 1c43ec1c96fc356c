#include "channel/channel_header_mapping.h"

#include "channel/win32/named_objects.h"
#include "channel/object_names.h"

namespace qz {

ChannelHeaderMapping ChannelHeaderMapping::create(ChannelFormat format, uint32_t index) {
    ChannelHeaderMapping m;
    NamedObject o = create_named_mapping(channel_header_name(format, index), kChannelHeaderSize);
    m.map(std::move(o.handle), o.error, FILE_MAP_ALL_ACCESS);
    return m;
}

ChannelHeaderMapping ChannelHeaderMapping::open(ChannelFormat format, uint32_t index, Access access) {
    ChannelHeaderMapping m;
    const DWORD rights = access == Access::ReadOnly ? FILE_MAP_READ : FILE_MAP_ALL_ACCESS;
    NamedObject o = open_named_mapping(channel_header_name(format, index), rights);
    m.map(std::move(o.handle), o.error, rights);
    return m;
}

void ChannelHeaderMapping::map(UniqueHandle mapping, DWORD error, DWORD rights) {
    mapping_ = std::move(mapping);
    if (!mapping_) {
        error_ = error;
        return;
    }
    // A mapping smaller than a header (made by someone else under this name)
    // fails here rather than faulting a reader later.
    view_ = map_view(mapping_.get(), rights, kChannelHeaderSize);
    if (!view_) {
        error_ = GetLastError();
        mapping_.reset();
    }
}

}  // namespace qz
