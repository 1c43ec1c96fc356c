/*
 * Sets up a camera filter, admits its graph to the camera and takes it through Pause, Run and
 * Stop. The constructor offers the media types and starts the delivery and read-back threads,
 * which idle until a state change sets running_ and run_. Pause and Run share change_state, which
 * registers the graph on first use before the base class changes state; Stop signals the threads
 * first and gives up the registration last. Locks are taken in one order: stateChangeLock_, the
 * camera's management gate, then admissionLock_.
 */
#include "filter/camera/rgb_virtual_cam_filter.h"

#include "filter/log/filter_log.h"
#include "filter/log/format_text.h"
#include "filter/media/offered_types.h"
#include "filter/readback/producer_geometry.h"
#include "filter/standby/standby_win.h"
#include "channel/gates.h"
#include "channel/settings/instance_settings.h"
#include "channel/win32/named_objects.h"
#include "channel/object_names.h"

#include <stdexcept>
#include <system_error>

namespace qz {
namespace {

// A manual-reset event stays set for every waiter until it is reset, as run_ and exit_ need; an
// auto-reset one, as wake_ and stop_ are, releases a single wait. Failure throws, so the handle
// returned is valid.
UniqueHandle make_event(bool manual_reset) {
    UniqueHandle h(CreateEventW(nullptr, manual_reset, FALSE, nullptr));
    if (!h) throw std::system_error(int(GetLastError()), std::system_category(), "CreateEventW");
    return h;
}

// Reads the settings anew on each call, so a camera switched off since the last one is noticed.
bool camera_enabled(uint32_t index) { return instance_enabled(read_instance_settings(), index); }

}  // namespace

// An index above 3 is taken as 3, so 7 gives the same camera as 3. Members are built in the order
// of the header, where index_ and displayName_ come before pump_, which needs both. The threads
// start last, when every member they use exists.
RgbVirtualCamFilter::RgbVirtualCamFilter(uint32_t camera_index)
    : index_(camera_index > 3 ? 3 : camera_index),
      displayName_(instance_display_name(index_)),
      pump_(index_, displayName_, filter_log_sink(), [this] { return connected_format(); }),
      wake_(make_event(false)),
      run_(make_event(true)),
      exit_(make_event(true)),
      stop_(make_event(false)),
      standby_(standby_services(filter_log_sink())) {
    // The offered types are a snapshot of the producer's state at construction.
    OfferedTypeList offered =
        build_offered_types(readback::read_producer_geometries(index_), readback::active_subtype(index_));
    for (const auto& e : offered.entries) pin().add_media_type(e.subtype, e.width, e.height, e.avgTimePerFrame);
    const OfferedType& d = offered.defaultFormat;
    pin().set_default_format(d.subtype, d.width, d.height, d.avgTimePerFrame);
    log_filter_event(
        L"%ls exposed exact-output RGB32, ARGB32, NV12, and YUY2; instance=%u default subtype=%d, %ux%u @ %u/%u fps",
        displayName_.c_str(), index_ + 1, int(d.subtype), unsigned(d.width), unsigned(d.height),
        offered.defaultGeometry.fpsNumerator, offered.defaultGeometry.fpsDenominator);
    try {
        deliveryThread_ = std::thread([this] { delivery_thread(); });
        pumpThread_ = std::thread([this] { readback_pump(); });
    } catch (...) {
        // If the second thread cannot start, the first is already running, and destroying a
        // joinable std::thread ends the process. The destructor does not run after a throwing
        // constructor, so the thread is stopped and joined here.
        SetEvent(exit_.get());
        if (deliveryThread_.joinable()) deliveryThread_.join();
        throw;
    }
}

RgbVirtualCamFilter::~RgbVirtualCamFilter() {
    running_.store(false);
    SetEvent(exit_.get());
    {
        // Only tried, so that destruction does not wait for whoever holds the state lock.
        std::unique_lock<std::mutex> state(state_mutex(), std::try_to_lock);
        if (state.owns_lock() && SUCCEEDED(pin().stop_delivery())) set_state(State_Stopped);
    }
    // Both threads must end before the pump's state is released and before the events and flags
    // they use are destroyed.
    if (pumpThread_.joinable()) pumpThread_.join();
    if (deliveryThread_.joinable()) deliveryThread_.join();
    release_readback_state();
    MutexHolder gate = acquire_management_gate(index_, 2000);
    registration_.unregister_consumer_graph();
    activeGraphs_.reset();
    gate.release();
}

readback::ConnectedFormat RgbVirtualCamFilter::connected_format() {
    DShow::PinFormat f = pin().current_format();
    return readback::ConnectedFormat{f.subtype, uint32_t(f.width), uint32_t(f.height), f.avgTimePerFrame};
}

void RgbVirtualCamFilter::readback_pump() noexcept {
    // The pump gets raw handles and pointers to this object's flags, not ownership, so this thread
    // must be joined before they go.
    pump_.run(readback::PumpSignals{run_.get(), exit_.get(), wake_.get(), &running_, &admitted_});
}

void RgbVirtualCamFilter::release_readback_state() noexcept { pump_.release_state(); }

STDMETHODIMP RgbVirtualCamFilter::Pause() { return change_state(State_Paused, 0); }

STDMETHODIMP RgbVirtualCamFilter::Run(REFERENCE_TIME start) { return change_state(State_Running, start); }

// The log lines of a state change are written once the management gate is
// released: the gate is another application's too.
HRESULT RgbVirtualCamFilter::change_state(FILTER_STATE target, REFERENCE_TIME start) {
    try {
        // The delivery thread holds admissionLock_ while it delivers. A state change made from
        // inside that delivery could lock it a second time, so it is refused.
        if (GetCurrentThreadId() == deliveryThreadId_.load()) return VFW_E_WRONG_STATE;
        std::unique_lock<std::mutex> changing(stateChangeLock_, std::try_to_lock);
        if (!changing.owns_lock()) return VFW_E_WRONG_STATE;
        HRESULT hr;
        std::wstring refusal;
        {
            MutexHolder gate = acquire_management_gate(index_, 2000);
            if (!gate.owned()) return VFW_E_WRONG_STATE;
            // An empty activeGraphs_ means not admitted. Pause followed by Run admits once: the
            // count goes from 0 to 1 at Pause and stays 1 at Run, so stream time carries on.
            bool newly = !activeGraphs_;
            std::unique_lock<std::mutex> admission(admissionLock_, std::defer_lock);
            // Keeps the delivery thread out until admission, base state and count agree, or until
            // a failed admission is undone.
            if (newly) admission.lock();
            hr = admit_consumer_graph(refusal);
            if (SUCCEEDED(hr)) hr = target == State_Paused ? OutputFilter::Pause() : OutputFilter::Run(start);
            if (SUCCEEDED(hr)) {
                if (newly) admissionCount_.fetch_add(1);
                // Set before run_, or a woken delivery thread would find it false and spin on the
                // event.
                running_.store(true);
                SetEvent(run_.get());
                SetEvent(wake_.get());
            } else if (newly) {
                // Undoes only what this call took; a failed Run after a successful Pause keeps its
                // registration.
                release_admission();
            }
        }
        if (!refusal.empty()) log_filter_line(refusal);
        if (target == State_Paused)
            log_filter_event(L"DSHOW event=Pause.result client=%p camera=\"%ls\" hr=0x%08X", static_cast<void*>(this),
                             displayName_.c_str(), unsigned(hr));
        else
            log_filter_event(L"DSHOW event=Run.result client=%p camera=\"%ls\" hr=0x%08X graph_start_100ns=%lld",
                             static_cast<void*>(this), displayName_.c_str(), unsigned(hr),
                             static_cast<long long>(start));
        // The notice never blocks the graph thread and is shown with no lock
        // of this object held.
        changing.unlock();
        if (hr == kConsumerLimitResult) show_limit_notice();
        return hr;
    } catch (...) {
        // No C++ exception may cross the COM boundary.
        return E_UNEXPECTED;
    }
}

HRESULT RgbVirtualCamFilter::admit_consumer_graph(std::wstring& refusal) {
    // Tested before the check for an earlier admission, so Run after Pause is refused if the
    // camera was disabled in between.
    if (!camera_enabled(index_)) return VFW_E_WRONG_STATE;
    if (activeGraphs_) return S_OK;
    if (registration_.register_consumer_graph(index_, kMaxReceivingApps)) {
        activeGraphs_ =
            create_named_event(active_graphs_name(index_), {.manualReset = true, .initiallySet = true}).handle;
        if (!activeGraphs_) {
            // Without the event the graph does not count as admitted, so its registry place is
            // given back.
            registration_.unregister_consumer_graph();
            return E_FAIL;
        }
        admitted_.store(true);
        // A new admission lets a later refusal show the notice again.
        limitNoticeShown_.store(false);
        return S_OK;
    }
    bool limit = registration_.status() == ConsumerGraphRegistration::Status::LimitReached;
    const MachinePresence& p = registration_.presence();
    std::wstring detail;
    // Going through unsigned char avoids sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9.
    for (const char* c = p.status(); *c; ++c) detail.push_back(wchar_t(static_cast<unsigned char>(*c)));
    refusal = format_line(
        L"CONSUMER_LIMIT instance=%u max_apps=%u client=%p reason=%ls detail=%ls win32=%lu gate_wait_ms=%llu",
        index_ + 1, kMaxReceivingApps, static_cast<void*>(this), limit ? L"application-limit" : L"presence-unavailable",
        detail.c_str(), static_cast<unsigned long>(p.last_error()), static_cast<unsigned long long>(p.gate_wait_ms()));
    return limit ? kConsumerLimitResult : E_FAIL;
}

// Callers hold the management gate and admissionLock_. Emptying activeGraphs_ makes the next Pause
// or Run register afresh.
void RgbVirtualCamFilter::release_admission() noexcept {
    registration_.unregister_consumer_graph();
    activeGraphs_.reset();
}

STDMETHODIMP RgbVirtualCamFilter::Stop() {
    try {
        if (GetCurrentThreadId() == deliveryThreadId_.load()) return VFW_E_WRONG_STATE;
        std::unique_lock<std::mutex> changing(stateChangeLock_, std::try_to_lock);
        if (!changing.owns_lock()) return VFW_E_WRONG_STATE;
        MutexHolder gate = acquire_management_gate(index_, 2000);
        if (!gate.owned()) return VFW_E_WRONG_STATE;
        running_.store(false);
        // Left set, run_ would end the delivery thread's idle wait at once, again and again.
        ResetEvent(run_.get());
        SetEvent(wake_.get());
        // The delivery thread keeps admissionLock_ through its pacing wait; ending that wait early
        // lets the lock below be taken sooner.
        SetEvent(stop_.get());
        release_readback_state();
        HRESULT hr = OutputFilter::Stop();
        // If the base class fails to stop, the registration is kept.
        if (SUCCEEDED(hr)) {
            std::lock_guard<std::mutex> admission(admissionLock_);
            release_admission();
        }
        gate.release();
        log_filter_event(L"DSHOW event=Stop.result client=%p camera=\"%ls\" hr=0x%08X", static_cast<void*>(this),
                         displayName_.c_str(), unsigned(hr));
        return hr;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

namespace {

DWORD WINAPI limit_notice_thread(void* module) {
    MessageBoxW(nullptr, L"此摄像头最多支持 5 个接收应用。", L"栖岚摄像头", MB_SETFOREGROUND | MB_ICONINFORMATION);
    // Drops the module reference and ends the thread in one call; after a separate FreeLibrary the
    // code to return to might be unloaded.
    FreeLibraryAndExitThread(static_cast<HMODULE>(module), 0);
}

}  // namespace

void RgbVirtualCamFilter::show_limit_notice() noexcept {
    // The exchange lets one caller through, even when several arrive together.
    if (limitNoticeShown_.exchange(true)) return;
    // The box runs on a thread of its own that keeps the module loaded
    // until the user closes it; the caller returns at once.
    UniqueModule self;
    // Looking the module up by an address inside it also adds a reference, which the new thread
    // takes over.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&limit_notice_thread),
                            self.put()))
        return;
    const UniqueHandle thread(CreateThread(nullptr, 0, &limit_notice_thread, self.get(), 0, nullptr));
    if (thread) static_cast<void>(self.release());  // the thread frees it as it ends
}

}  // namespace qz
