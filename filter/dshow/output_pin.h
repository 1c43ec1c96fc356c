#pragma once
// The camera filter's single output pin: IPin, IAMStreamConfig and
// IKsPropertySet on one object whose reference count is the filter's. It
// owns the offered media types and the current format, negotiates the
// allocator on Connect and gives the delivery thread begin/deliver/stop.
//
// Threads: the COM methods come from the application's threads (the graph
// thread connects, sets formats and changes state); begin_sample and
// deliver_sample come from the filter's delivery thread only; stop_delivery
// from the graph thread, never from the delivery thread. lock_ guards every
// member; the current format's values are also atomics for lock-free reads.
#include "filter/media/media_type_win.h"

#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace DShow {

class OutputFilter;

// Values of the current format, read together by the delivery thread.
struct PinFormat {
    qz::SubtypeCode subtype = qz::SubtypeCode::RGB32;
    int32_t width = 0;
    int32_t height = 0;
    int64_t avgTimePerFrame = 0;
    uint64_t frameBytes = 0;
    uint64_t generation = 1;
};

class OutputPin final : public IPin, public IAMStreamConfig, public IKsPropertySet {
public:
    explicit OutputPin(OutputFilter& filter) noexcept;
    ~OutputPin();
    OutputPin(const OutputPin&) = delete;
    OutputPin& operator=(const OutputPin&) = delete;

    // IUnknown (shared by the three faces; the count is the filter's).
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IPin
    STDMETHODIMP Connect(IPin* receive_pin, const AM_MEDIA_TYPE* mt) override;
    STDMETHODIMP ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mt) override;
    STDMETHODIMP Disconnect() override;
    STDMETHODIMP ConnectedTo(IPin** pin) override;
    STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* mt) override;
    STDMETHODIMP QueryPinInfo(PIN_INFO* info) override;
    STDMETHODIMP QueryDirection(PIN_DIRECTION* dir) override;
    STDMETHODIMP QueryId(LPWSTR* id) override;
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* mt) override;
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** out) override;
    STDMETHODIMP QueryInternalConnections(IPin** pins, ULONG* count) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;
    STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

    // IAMStreamConfig
    STDMETHODIMP SetFormat(AM_MEDIA_TYPE* mt) override;
    STDMETHODIMP GetFormat(AM_MEDIA_TYPE** out) override;
    STDMETHODIMP GetNumberOfCapabilities(int* count, int* size) override;
    STDMETHODIMP GetStreamCaps(int index, AM_MEDIA_TYPE** out, BYTE* caps) override;

    // IKsPropertySet
    STDMETHODIMP Set(REFGUID set, DWORD id, LPVOID instance, DWORD instance_len, LPVOID data, DWORD data_len) override;
    STDMETHODIMP Get(REFGUID set, DWORD id, LPVOID instance, DWORD instance_len, LPVOID data, DWORD data_len,
                     DWORD* returned) override;
    STDMETHODIMP QuerySupported(REFGUID set, DWORD id, DWORD* support) override;

    // Building the offered list (only while the filter is Stopped and the pin
    // unconnected).
    void add_media_type(qz::SubtypeCode subtype, int32_t width, int32_t height, int64_t avg_time_per_frame);
    bool set_default_format(qz::SubtypeCode subtype, int32_t width, int32_t height, int64_t avg_time_per_frame);

    // Delivery (one thread at a time holds a sample).
    PinFormat current_format();
    uint8_t* begin_sample(uint64_t expected_bytes, uint64_t expected_generation);
    void deliver_sample(REFERENCE_TIME start, REFERENCE_TIME stop);
    HRESULT stop_delivery();

    // Used by the filter's Pause and Run, under the filter's state mutex.
    // Fails when the filter is not Stopped and the pin is flushing.
    bool take_allocator_for_start(Microsoft::WRL::ComPtr<IMemAllocator>& allocator);
    void unblock_and_set_state(FILTER_STATE target);

    // What EnumMediaTypes hands out: the offered list, preceded by the
    // application's chosen format once SetFormat was called. media_type_at
    // answers false past the end; a true answer with a null copy means the
    // copy could not be allocated.
    size_t media_type_count();
    bool media_type_at(size_t pos, AM_MEDIA_TYPE*& out);

private:
    HRESULT set_format_locked(const AM_MEDIA_TYPE* mt);
    // The accepted type becomes the current format; the caller holds lock_.
    void adopt_current(qz::UniqueMediaType type, const qz::VideoTypeInfo& info);
    HRESULT try_connect(IPin* receive_pin, const AM_MEDIA_TYPE& candidate);
    void finish_delivery();

    OutputFilter& filter_;
    std::vector<qz::UniqueMediaType> offered_;
    qz::UniqueMediaType current_;
    std::atomic<qz::SubtypeCode> currentSubtype_{qz::SubtypeCode::RGB32};
    std::atomic<int64_t> currentAvg_{0};
    std::atomic<int32_t> currentWidth_{0};
    std::atomic<int32_t> currentHeight_{0};
    uint64_t generation_ = 1;
    uint64_t currentBytes_ = 0;
    Microsoft::WRL::ComPtr<IPin> connected_;
    bool blocked_ = true;
    Microsoft::WRL::ComPtr<IMemAllocator> allocator_;
    Microsoft::WRL::ComPtr<IMediaSample> sample_;
    uint64_t negotiatedBytes_ = 0;
    std::mutex lock_;
    std::condition_variable deliveryDone_;
    bool delivering_ = false;
    DWORD deliveringThread_ = 0;
    Microsoft::WRL::ComPtr<IMemInputPin> deliveryInput_;
    Microsoft::WRL::ComPtr<IMemInputPin> input_;
    // Set once the application chose a format itself (SetFormat from outside
    // the filter's construction): Connect then tries only that format.
    bool formatChosen_ = false;
    // The chosen format's entry in offered_, which enumeration skips.
    std::optional<size_t> chosenOffered_;
};

}  // namespace DShow
