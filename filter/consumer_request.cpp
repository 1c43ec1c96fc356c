/*
 * Publishes the format, size and frame rate a consumer asks for in a named shared-memory block.
 * The first publish creates or opens the block and later ones reuse the view; close withdraws the
 * request and then unmaps.
 */
#include "filter/consumer_request.h"

#include <cwchar>

namespace qz {

bool ConsumerRequestWriter::publish(uint32_t width, uint32_t height, uint32_t fpsNumerator, uint32_t fpsDenominator) {
    if (!view_) {
        const std::wstring name = request::consumer_request_name(index_);
        UniqueHandle m(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, request::kBlockBytes,
                                          name.c_str()));
        // Read straight after the creation call, before another API call can overwrite it.
        // ERROR_ALREADY_EXISTS comes with a valid handle and means the block was opened, not
        // created.
        const DWORD err = GetLastError();
        if (!m) {
            if (log_) {
                wchar_t line[160];
                swprintf(line, 160, L"QZ RIVU %u consumer request mapping creation failed: error=%lu", index_ + 1,
                         static_cast<unsigned long>(err));
                log_(line);
            }
            return false;
        }
        const bool created = err != ERROR_ALREADY_EXISTS;
        MappedView v(MapViewOfFile(m.get(), FILE_MAP_ALL_ACCESS, 0, 0, request::kBlockBytes));
        if (!v) return false;
        auto* block = v.as<uint8_t>();
        if (created) {
            request::initialise_block(block, index_);
        } else if (!request::block_matches(block, index_)) {
            // A block with a different layout or index is left untouched.
            return false;
        }
        // Stored only after validation, so a failed attempt leaves view_ empty and the next
        // publish tries again.
        mapping_ = std::move(m);
        view_ = std::move(v);
    }
    auto* block = view_.as<uint8_t>();
    // Repeated on every publish because other processes can write to the mapping.
    if (!request::block_matches(block, index_)) return false;
    LARGE_INTEGER qpc{};
    QueryPerformanceCounter(&qpc);
    request::write_request(block, request::clamp_request(format_, GetCurrentProcessId(), width, height, fpsNumerator,
                                                         fpsDenominator, qpc.QuadPart));
    return true;
}

void ConsumerRequestWriter::close() noexcept {
    // The request must be withdrawn while the view is still mapped.
    if (view_) request::close_request(view_.as<uint8_t>(), index_, GetCurrentProcessId());
    view_.reset();
    mapping_.reset();
}

}  // namespace qz
