#pragma once
// The camera filter object that an application gets for one camera: a
// DirectShow source filter whose Pause/Run admit the application to the
// camera (at most five receiving applications), with a delivery thread and
// a read-back pump that run from construction to destruction. Owns the
// camera's ".ActiveGraphs.v1" event while admitted, and the wake, run, exit
// and stop events of its two threads. Stop/Pause/Run come from the graph
// thread and never wait on each other (tried locks); the delivery thread
// (rgb_virtual_cam_filter_delivery.cpp) alone touches relay_ and standby_.
#include "filter/camera/consumer_graph_registration.h"
#include "filter/dshow/output_filter.h"
#include "filter/readback/readback_pump.h"
#include "filter/relay/relay_frame_source.h"
#include "filter/standby/standby_picture.h"
#include "channel/win32/win_handle.h"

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
    std::wstring filter_name() const override { return displayName_; }

    uint32_t camera_index() const noexcept { return index_; }
    uint64_t admission_count() const noexcept { return admissionCount_.load(); }

private:
    ~RgbVirtualCamFilter() override;

    HRESULT change_state(FILTER_STATE target, REFERENCE_TIME start);
    // A refusal's CONSUMER_LIMIT line goes to `refusal`, for the caller to
    // log once the management gate is released.
    HRESULT admit_consumer_graph(std::wstring& refusal);
    void release_admission() noexcept;
    void show_limit_notice() noexcept;

    readback::ConnectedFormat connected_format();
    void delivery_thread() noexcept;
    void readback_pump() noexcept;
    void release_readback_state() noexcept;
    bool read_relay_frame(SubtypeCode subtype, uint8_t* dest, uint64_t bytes, int32_t width, int32_t height);

    uint32_t index_;
    std::wstring displayName_;
    readback::ReadbackPump pump_;
    RelayFrameSource relay_;
    readback::ReadbackGroupReader deliveryGroup_;
    UniqueHandle wake_;
    UniqueHandle run_;
    UniqueHandle exit_;
    UniqueHandle stop_;
    std::thread pumpThread_;
    std::thread deliveryThread_;
    std::mutex stateChangeLock_;  // only tried
    std::mutex admissionLock_;
    std::atomic<DWORD> deliveryThreadId_{0};
    std::atomic<uint64_t> admissionCount_{0};
    UniqueHandle activeGraphs_;
    ConsumerGraphRegistration registration_;
    std::atomic<bool> running_{false};
    std::atomic<bool> admitted_{false};
    std::atomic<bool> limitNoticeShown_{false};
    StandbyPicture standby_;
    ModuleUnit unit_;
};

}  // namespace qz
