#pragma once
// The camera filter object that an application gets for one camera: a
// DirectShow source filter whose Pause/Run admit the application to the
// camera (at most five receiving applications), with a delivery thread and
// a read-back pump that run from construction to destruction.
#include "filter/consumer_graph_registration.h"
#include "filter/dshow/output_filter.h"
#include "filter/readback/readback_pump.h"
#include "filter/relay_frame_source.h"
#include "filter/standby_cache.h"
#include "native/channel/win_handle.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace qz {

inline constexpr uint32_t kMaxReceivingApps = 5;
inline constexpr HRESULT kConsumerLimitResult = HRESULT(0x80070045);  // HRESULT of ERROR 69

class RgbVirtualCamFilter final : public DShow::OutputFilter {
public:
    // Throws on failure (allocation, a worker thread that cannot start);
    // the class factory turns that into an HRESULT.
    explicit RgbVirtualCamFilter(uint32_t camera_index);

    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Run(REFERENCE_TIME start) override;
    std::wstring filter_name() const override { return display_name_; }

    uint32_t camera_index() const noexcept { return index_; }
    uint64_t admission_count() const noexcept { return admission_count_.load(); }

private:
    ~RgbVirtualCamFilter() override;

    HRESULT change_state(FILTER_STATE target, REFERENCE_TIME start);
    HRESULT admit_consumer_graph();
    void release_admission() noexcept;
    void show_limit_notice() noexcept;

    readback::ConnectedFormat connected_format();
    void delivery_thread() noexcept;
    void readback_pump() noexcept;
    void release_readback_state() noexcept;
    bool read_relay_frame(int32_t subtype, uint8_t* dest, uint64_t bytes, int32_t width, int32_t height);

    uint32_t index_;
    std::wstring display_name_;
    readback::ReadbackPump pump_;
    RelayFrameSource relay_;
    UniqueHandle wake_;
    UniqueHandle run_;
    UniqueHandle exit_;
    UniqueHandle stop_;
    std::thread pump_thread_;
    std::thread delivery_thread_;
    std::mutex state_change_lock_;  // only tried
    std::mutex admission_lock_;
    std::atomic<DWORD> delivery_thread_id_{0};
    std::atomic<uint64_t> admission_count_{0};
    UniqueHandle active_graphs_;
    ConsumerGraphRegistration registration_;
    std::atomic<bool> running_{false};
    std::atomic<bool> admitted_{false};
    std::atomic<bool> limit_notice_shown_{false};
    StandbyPicture standby_;
    ModuleUnit unit_;
};

}  // namespace qz
