#pragma once
// Failures of the media work (session, picture, video, probe) travel as
// MediaError, whose message is the user text in UTF-8; the C exports turn
// it into the calling thread's last-error text. Two composed forms name the
// failed step. Pure: both trees.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qz {

class MediaError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A failed Windows, COM, Direct3D or WIC call:
// step + " 失败（0x%08X）。请检查媒体格式或显卡驱动。"
std::string hresult_failure_text(std::string_view step, int32_t hr);
// A failed media-library call: step + ": " + the library's text, cut to at
// most 63 bytes on a UTF-8 character boundary.
std::string library_failure_text(std::string_view step, std::string_view library_text);

// Throws the composed form when hr < 0.
inline void check_hr(int32_t hr, std::string_view step) {
    if (hr < 0) throw MediaError(hresult_failure_text(step, hr));
}

}  // namespace qz
