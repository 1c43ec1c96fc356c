/*
 * Maps the request block lazily and writes the current request into it. The first successful
 * publish() creates or opens the mapping and keeps it; later calls reuse the view. close()
 * withdraws this process's request and unmaps, after which publish() can map again.
 */
#include "filter/demand/consumer_request_writer.h"

#include "filter/log/format_text.h"
#include "channel/win32/named_objects.h"
#include "channel/object_names.h"

namespace qz {

bool ConsumerRequestWriter::publish(uint32_t width, uint32_t height, uint32_t fpsNumerator, uint32_t fpsDenominator) {
    if (!view_) {
        NamedObject m = create_named_mapping(consumer_request_name(index_), request::kBlockBytes);
        if (!m) {
            if (log_)
                log_(format_line(L"QZ RIVU %u consumer request mapping creation failed: error=%lu", index_ + 1,
                                 static_cast<unsigned long>(m.error)));
            return false;
        }
        MappedView v = map_view(m.handle.get(), FILE_MAP_ALL_ACCESS, request::kBlockBytes);
        if (!v) return false;
        auto& b = *v.as<request::ConsumerRequestBlock>();
        if (!m.existed) {
            request::initialise_block(b, index_);
        } else if (!request::block_matches(b, index_)) {
            return false;
        }
        // The members are set only once the block is known to fit, so a failed attempt leaves
        // view_ empty and the next publish() starts over.
        mapping_ = std::move(m.handle);
        view_ = std::move(v);
    }
    // Checked on every call, since the memory is shared and its header may have changed after
    // mapping.
    if (!request::block_matches(block(), index_)) return false;
    LARGE_INTEGER qpc{};
    QueryPerformanceCounter(&qpc);
    request::write_request(block(), request::clamp_request(format_, GetCurrentProcessId(), width, height, fpsNumerator,
                                                           fpsDenominator, qpc.QuadPart));
    return true;
}

void ConsumerRequestWriter::close() noexcept {
    if (view_) request::close_request(block(), index_, GetCurrentProcessId());
    view_.reset();
    mapping_.reset();
}

}  // namespace qz
