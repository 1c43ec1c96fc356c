/*
 * Offers a list of video types, negotiates one of them and an allocator with a downstream input
 * pin, and passes frames on through begin_sample and deliver_sample. The filter's state mutex
 * keeps connecting, format changes and starting or stopping apart; lock_ guards the pin's own
 * fields and is let go before calls into the downstream pin or the allocator. blocked_ stops new
 * samples, while delivering_ marks one in progress, which stop_delivery waits for. A new format
 * raises generation_, so a producer still working with the old one is turned away.
 */
#include "filter/dshow/output_pin.h"

#include "filter/dshow/output_enum_media_types.h"
#include "filter/dshow/output_filter.h"
#include "filter/log/filter_log.h"
#include "filter/media/media_type_win.h"

#include <chrono>
#include <cstring>
#include <new>
#include <optional>

using Microsoft::WRL::ComPtr;

namespace DShow {
namespace {

using qz::UniqueMediaType;

// The height is compared with its sign, so the same picture size with the opposite row order
// counts as a different format.
bool same_format(const qz::VideoTypeInfo& a, qz::SubtypeCode subtype, int32_t w, int32_t h, int64_t avg) {
    return a.subtype == subtype && a.vih.bmiHeader.biWidth == w && a.vih.bmiHeader.biHeight == h &&
           a.vih.AvgTimePerFrame == avg;
}

}  // namespace

OutputPin::OutputPin(OutputFilter& filter) noexcept : filter_(filter) {}

// The pin counts its references on the filter, so this runs only as part of the filter's own
// destruction.
OutputPin::~OutputPin() {
    if (allocator_) allocator_->Decommit();
    input_.Reset();
    deliveryInput_.Reset();
    sample_.Reset();
    allocator_.Reset();
    connected_.Reset();
}

// ---- IUnknown ----

STDMETHODIMP OutputPin::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    // The pin answers IUnknown with itself, so it is a COM object distinct from the filter
    // although both share one reference count.
    if (riid == IID_IUnknown || riid == IID_IPin) {
        *ppv = static_cast<IPin*>(this);
    } else if (riid == IID_IAMStreamConfig) {
        *ppv = static_cast<IAMStreamConfig*>(this);
    } else if (riid == IID_IKsPropertySet) {
        *ppv = static_cast<IKsPropertySet*>(this);
    } else {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) OutputPin::AddRef() { return filter_.AddRef(); }
STDMETHODIMP_(ULONG) OutputPin::Release() { return filter_.Release(); }

// ---- IPin ----

STDMETHODIMP OutputPin::Connect(IPin* receive_pin, const AM_MEDIA_TYPE* mt) {
    if (!receive_pin) return E_POINTER;
    if (mt && !qz::parse_video_media_type(*mt)) return VFW_E_TYPE_NOT_ACCEPTED;
    // Held until the return, try_connect included, so the filter cannot start or stop halfway
    // through. lock_ is held only while the candidates are copied, because the downstream pin may
    // call back into this pin during negotiation.
    std::unique_lock<std::mutex> state(filter_.state_mutex(), std::try_to_lock);
    if (!state.owns_lock()) return VFW_E_WRONG_STATE;
    if (filter_.state() != State_Stopped) return VFW_E_NOT_STOPPED;

    // Candidates: the given type, or the current one; while the application
    // has not chosen a format, every offered type after it, because a
    // downstream pin that takes one subtype only (a sample grabber set to
    // YUY2) refuses the default.
    std::vector<UniqueMediaType> candidates;
    try {
        std::lock_guard<std::mutex> g(lock_);
        if (connected_) return VFW_E_ALREADY_CONNECTED;
        candidates.emplace_back();
        if (FAILED(qz::copy_media_type(*candidates.back().receive(), mt ? *mt : current_.get()))) return E_OUTOFMEMORY;
        // With NV12 and YUY2 offered and NV12 current, the candidates are NV12, NV12, YUY2. The
        // repeated entry costs one more refusal at worst.
        if (!mt && !formatChosen_) {
            for (const UniqueMediaType& offered : offered_) {
                candidates.emplace_back();
                if (FAILED(qz::copy_media_type(*candidates.back().receive(), offered.get()))) return E_OUTOFMEMORY;
            }
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }

    HRESULT result = VFW_E_TYPE_NOT_ACCEPTED;
    for (UniqueMediaType& c : candidates) {
        auto info = qz::parse_video_media_type(c.get());
        // Even a type given by the caller has to be on the offered list.
        if (!info || !qz::is_offered_type(offered_, c.get())) continue;
        // Done before the downstream pin sees the type, so both ends store the same one.
        qz::normalise_accepted_type(c.get(), *info);
        PIN_DIRECTION dir;
        HRESULT hr = receive_pin->QueryDirection(&dir);
        // Direction errors end the whole attempt, since no other type could change them.
        if (FAILED(hr)) return hr;
        if (dir != PINDIR_INPUT) return VFW_E_INVALID_DIRECTION;
        hr = receive_pin->ReceiveConnection(static_cast<IPin*>(this), &c.get());
        if (hr != S_OK) {
            // If no candidate is taken, the caller gets the last refusal. A success code such as
            // S_FALSE becomes an error here, or the caller would believe the pin connected.
            result = FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
            continue;
        }
        // The first accepted type decides: a failure over the allocator is returned and later
        // candidates are not tried.
        return try_connect(receive_pin, c.get());
    }
    return result;
}

// After the downstream pin accepted `mt`: the allocator, then the stored
// connection. Every failure disconnects the downstream pin again.
HRESULT OutputPin::try_connect(IPin* receive_pin, const AM_MEDIA_TYPE& mt) {
    ComPtr<IMemInputPin> input;
    ComPtr<IMemAllocator> allocator;
    auto info = qz::parse_video_media_type(mt);
    HRESULT hr = S_OK;
    // The lambda lets each step leave early and still reach the one place below that disconnects
    // and logs.
    [&] {
        if (!info) {
            hr = VFW_E_INVALIDMEDIATYPE;
            return;
        }
        if (FAILED(receive_pin->QueryInterface(IID_IMemInputPin, &input)) || !input) {
            hr = E_NOINTERFACE;
            return;
        }
        hr = input->GetAllocator(&allocator);
        // The downstream pin may have no allocator to give; the standard DirectShow memory
        // allocator then takes its place.
        if (hr == VFW_E_NO_ALLOCATOR)
            hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator, &allocator);
        if (FAILED(hr)) return;
        if (!allocator) {
            hr = E_UNEXPECTED;
            return;
        }
        ALLOCATOR_PROPERTIES need{};
        hr = input->GetAllocatorRequirements(&need);
        if (hr == E_NOTIMPL) {
            need = ALLOCATOR_PROPERTIES{4, 0, 32, 0};
        } else if (hr != S_OK) {
            hr = FAILED(hr) ? hr : E_FAIL;
            return;
        }
        // These fields are signed, and a negative value would otherwise be hidden by the minimums
        // below or be passed on as a prefix.
        if (need.cBuffers < 0 || need.cbBuffer < 0 || need.cbAlign < 0 || need.cbPrefix < 0) {
            hr = E_INVALIDARG;
            return;
        }
        ALLOCATOR_PROPERTIES request{};
        // Each value is raised to the least this pin can work with: a request for 0 buffers of 0
        // bytes becomes 1 buffer of one frame, while a larger wish is kept.
        request.cBuffers = need.cBuffers > 1 ? need.cBuffers : 1;
        request.cbAlign = need.cbAlign > 1 ? need.cbAlign : 1;
        request.cbBuffer = LONG(info->frameBytes) > need.cbBuffer ? LONG(info->frameBytes) : need.cbBuffer;
        request.cbPrefix = need.cbPrefix;
        ALLOCATOR_PROPERTIES got{};
        hr = allocator->SetProperties(&request, &got);
        if (hr != S_OK) {
            hr = FAILED(hr) ? hr : E_FAIL;
            return;
        }
        // The allocator may give more than was asked but not less. For an alignment of 32, 64
        // passes as a multiple, while 48 is larger and still refused.
        if (got.cBuffers < request.cBuffers || got.cbBuffer < request.cbBuffer || got.cbPrefix < request.cbPrefix ||
            got.cbAlign < request.cbAlign || got.cbAlign % request.cbAlign != 0) {
            hr = VFW_E_SIZENOTSET;
            return;
        }
        // FALSE says the samples are not read-only, so the downstream pin may change them in
        // place.
        hr = input->NotifyAllocator(allocator.Get(), FALSE);
        if (hr != S_OK) hr = FAILED(hr) ? hr : E_FAIL;
    }();
    if (hr != S_OK) {
        receive_pin->Disconnect();
        qz::log_filter_event(L"DSHOW event=Connect.failed client=%p hr=0x%08X", static_cast<void*>(&filter_),
                             unsigned(hr));
        return hr;
    }

    // The last step that can fail comes before any member changes, so a failure leaves this pin
    // unconnected with its old format.
    UniqueMediaType copy;
    if (FAILED(qz::copy_media_type(*copy.receive(), mt))) {
        receive_pin->Disconnect();
        qz::log_filter_event(L"DSHOW event=Connect.failed client=%p hr=0x%08X", static_cast<void*>(&filter_),
                             unsigned(E_OUTOFMEMORY));
        return E_OUTOFMEMORY;
    }
    std::lock_guard<std::mutex> g(lock_);
    adopt_current(std::move(copy), *info);
    // Records the frame size the buffers were agreed for; begin_sample refuses to deliver when the
    // current size differs from it.
    negotiatedBytes_ = info->frameBytes;
    allocator_ = allocator;
    connected_ = receive_pin;
    input_ = input;
    // Connecting happens while stopped, so samples stay blocked until the filter starts.
    blocked_ = true;
    return S_OK;
}

STDMETHODIMP OutputPin::ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) { return VFW_E_INVALID_DIRECTION; }

STDMETHODIMP OutputPin::Disconnect() {
    std::unique_lock<std::mutex> state(filter_.state_mutex(), std::try_to_lock);
    if (!state.owns_lock()) return VFW_E_WRONG_STATE;
    if (filter_.state() != State_Stopped) return VFW_E_NOT_STOPPED;
    // Waits for a sample still under way before the references it uses are given up.
    HRESULT hr = stop_delivery();
    if (FAILED(hr)) return hr;
    // Declared outside the locked block so that the last references are released after lock_ is
    // free; a Release may run foreign code. The current format is kept for the next connection.
    ComPtr<IPin> connected;
    ComPtr<IMemInputPin> input;
    ComPtr<IMemAllocator> allocator;
    {
        std::lock_guard<std::mutex> g(lock_);
        if (!connected_) return S_FALSE;
        connected = std::move(connected_);
        input = std::move(input_);
        allocator = std::move(allocator_);
        negotiatedBytes_ = 0;
    }
    return S_OK;
}

STDMETHODIMP OutputPin::ConnectedTo(IPin** pin) {
    if (!pin) return E_POINTER;
    *pin = nullptr;
    std::lock_guard<std::mutex> g(lock_);
    if (!connected_) return VFW_E_NOT_CONNECTED;
    return connected_.CopyTo(pin);
}

STDMETHODIMP OutputPin::ConnectionMediaType(AM_MEDIA_TYPE* mt) {
    if (!mt) return E_POINTER;
    std::lock_guard<std::mutex> g(lock_);
    if (!connected_) {
        *mt = AM_MEDIA_TYPE{};
        return VFW_E_NOT_CONNECTED;
    }
    return qz::copy_media_type(*mt, current_.get());
}

STDMETHODIMP OutputPin::QueryPinInfo(PIN_INFO* info) {
    if (!info) return E_POINTER;
    info->pFilter = static_cast<IBaseFilter*>(&filter_);
    filter_.AddRef();
    info->dir = PINDIR_OUTPUT;
    bool video;
    {
        std::lock_guard<std::mutex> g(lock_);
        video = current_.get().majortype == MEDIATYPE_Video;
    }
    const wchar_t* name = video ? L"Video Output" : L"Audio Output";
    std::memcpy(info->achName, name, (wcslen(name) + 1) * sizeof(wchar_t));
    return S_OK;
}

STDMETHODIMP OutputPin::QueryDirection(PIN_DIRECTION* dir) {
    if (!dir) return E_POINTER;
    *dir = PINDIR_OUTPUT;
    return S_OK;
}

STDMETHODIMP OutputPin::QueryId(LPWSTR* id) {
    if (!id) return E_POINTER;
    // sizeof counts the terminator: 11 characters, 22 bytes. The text has to match the one FindPin
    // compares with, or a stored id would no longer find the pin.
    static constexpr wchar_t kId[] = L"Output Pin";
    *id = static_cast<LPWSTR>(CoTaskMemAlloc(sizeof kId));
    if (!*id) return E_OUTOFMEMORY;
    std::memcpy(*id, kId, sizeof kId);
    return S_OK;
}

STDMETHODIMP OutputPin::QueryAccept(const AM_MEDIA_TYPE* mt) {
    if (!mt) return E_POINTER;
    std::lock_guard<std::mutex> g(lock_);
    return qz::is_offered_type(offered_, *mt) ? S_OK : S_FALSE;
}

STDMETHODIMP OutputPin::EnumMediaTypes(IEnumMediaTypes** out) {
    if (!out) return E_POINTER;
    *out = OutputEnumMediaTypes::create(*this, 0).Detach();
    return *out ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP OutputPin::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }
STDMETHODIMP OutputPin::EndOfStream() { return S_OK; }

STDMETHODIMP OutputPin::BeginFlush() {
    std::lock_guard<std::mutex> g(lock_);
    blocked_ = true;
    return S_OK;
}

STDMETHODIMP OutputPin::EndFlush() {
    std::lock_guard<std::mutex> g(lock_);
    // A stopped filter stays blocked after a flush; unblocking it is left to the next start.
    if (filter_.state() != State_Stopped) blocked_ = false;
    return S_OK;
}

STDMETHODIMP OutputPin::NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) { return S_OK; }

// ---- IAMStreamConfig ----

STDMETHODIMP OutputPin::SetFormat(AM_MEDIA_TYPE* mt) {
    HRESULT hr = set_format_locked(mt);
    // Only a choice made through this interface sets formatChosen_. That limits Connect to the
    // current type when none is given and moves the chosen one to the front of the enumeration.
    if (hr == S_OK) {
        std::lock_guard<std::mutex> g(lock_);
        formatChosen_ = true;
        chosenOffered_ = qz::offered_type_index(offered_, current_.get());
    }
    return hr;
}

// Takes the state mutex and then lock_ itself, despite its name, so the caller must hold neither.
// A null type selects the first one offered.
HRESULT OutputPin::set_format_locked(const AM_MEDIA_TYPE* mt) {
    if (mt && !qz::parse_video_media_type(*mt)) return VFW_E_INVALIDMEDIATYPE;
    std::unique_lock<std::mutex> state(filter_.state_mutex(), std::try_to_lock);
    if (!state.owns_lock()) return VFW_E_WRONG_STATE;
    if (filter_.state() != State_Stopped) return VFW_E_NOT_STOPPED;
    std::lock_guard<std::mutex> g(lock_);
    const AM_MEDIA_TYPE* source = mt;
    if (!source) {
        if (offered_.empty()) return VFW_E_INVALIDMEDIATYPE;
        source = &offered_.front().get();
    }
    UniqueMediaType c;
    if (FAILED(qz::copy_media_type(*c.receive(), *source))) return E_OUTOFMEMORY;
    auto info = qz::parse_video_media_type(c.get());
    if (!info || !qz::is_offered_type(offered_, c.get())) return VFW_E_INVALIDMEDIATYPE;
    qz::normalise_accepted_type(c.get(), *info);
    // While connected nothing changes: asking for the format already in use succeeds, and a
    // different one is refused.
    if (connected_) {
        return same_format(*info, currentSubtype_.load(), currentWidth_.load(), currentHeight_.load(),
                           currentAvg_.load())
                   ? S_OK
                   : VFW_E_ALREADY_CONNECTED;
    }
    // An unconnected pin can still have a sample being wound up, and its size must not change
    // underneath it.
    if (delivering_) return VFW_E_WRONG_STATE;
    adopt_current(std::move(c), *info);
    return S_OK;
}

// Called with lock_ held; `info` must have been parsed from `type`, because the separate fields
// are filled from it and not from the block.
void OutputPin::adopt_current(qz::UniqueMediaType type, const qz::VideoTypeInfo& info) {
    current_ = std::move(type);
    currentSubtype_.exchange(info.subtype);
    currentWidth_.exchange(info.vih.bmiHeader.biWidth);
    currentHeight_.exchange(info.vih.bmiHeader.biHeight);
    currentAvg_.exchange(info.vih.AvgTimePerFrame);
    currentBytes_ = info.frameBytes;
    // A producer that read generation 3 and passes it to begin_sample after this raised it to 4
    // gets no buffer and has to read the format again.
    ++generation_;
}

STDMETHODIMP OutputPin::GetFormat(AM_MEDIA_TYPE** out) {
    if (!out) return E_POINTER;
    std::lock_guard<std::mutex> g(lock_);
    *out = current_.get().pbFormat ? qz::new_media_type_copy(current_.get()) : nullptr;
    return *out ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP OutputPin::GetNumberOfCapabilities(int* count, int* size) {
    if (!count || !size) return E_POINTER;
    *count = int(offered_.size());
    *size = sizeof(VIDEO_STREAM_CONFIG_CAPS);
    std::wstring name;
    // The name serves the log line alone, so failing to build it leaves it empty and does not fail
    // the call.
    try {
        name = filter_.filter_name();
    } catch (...) {
    }
    qz::log_filter_event(L"DSHOW event=GetNumberOfCapabilities client=%p camera=\"%ls\" count=%d caps_bytes=%d",
                         static_cast<void*>(&filter_), name.c_str(), *count, *size);
    return S_OK;
}

STDMETHODIMP OutputPin::GetStreamCaps(int index, AM_MEDIA_TYPE** out, BYTE* caps) {
    if (!out || !caps) return E_POINTER;
    *out = nullptr;
    if (index < 0) return E_INVALIDARG;
    // Past the end is S_FALSE and not an error, so a caller can count upwards until the result is
    // no longer S_OK.
    if (size_t(index) >= offered_.size()) return S_FALSE;
    const AM_MEDIA_TYPE& src = offered_[size_t(index)].get();
    *out = qz::new_media_type_copy(src);
    if (!*out || !src.pbFormat) {
        qz::delete_media_type(*out);
        *out = nullptr;
        return E_OUTOFMEMORY;
    }
    const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(src.pbFormat);
    SIZE size{vih->bmiHeader.biWidth, vih->bmiHeader.biHeight};
    VIDEO_STREAM_CONFIG_CAPS c{};
    c.guid = FORMAT_VideoInfo;
    c.VideoStandard = 0;
    // Minimum and maximum are equal throughout: each entry stands for exactly one size and one
    // frame rate, with no cropping or scaling.
    c.InputSize = c.MinCroppingSize = c.MaxCroppingSize = c.MinOutputSize = c.MaxOutputSize = size;
    c.CropGranularityX = size.cx;
    c.CropGranularityY = size.cy;
    c.MinFrameInterval = c.MaxFrameInterval = vih->AvgTimePerFrame;
    c.MinBitsPerSecond = c.MaxBitsPerSecond = LONG(vih->dwBitRate);
    std::memcpy(caps, &c, sizeof c);
    return S_OK;
}

// ---- IKsPropertySet ----

STDMETHODIMP OutputPin::Set(REFGUID, DWORD, LPVOID, DWORD, LPVOID, DWORD) { return E_NOTIMPL; }

STDMETHODIMP OutputPin::Get(REFGUID set, DWORD id, LPVOID, DWORD, LPVOID data, DWORD data_len, DWORD* returned) {
    if (set != AMPROPSETID_Pin) return E_PROP_SET_UNSUPPORTED;
    if (id != AMPROPERTY_PIN_CATEGORY) return E_PROP_ID_UNSUPPORTED;
    if (returned) *returned = sizeof(GUID);
    // A call without a buffer but with `returned` is a size query and succeeds with the 16 bytes
    // of a GUID.
    if (!data) return returned ? S_OK : E_POINTER;
    if (data_len < sizeof(GUID)) return E_UNEXPECTED;
    std::memcpy(data, &PIN_CATEGORY_CAPTURE, sizeof(GUID));
    return S_OK;
}

STDMETHODIMP OutputPin::QuerySupported(REFGUID set, DWORD id, DWORD* support) {
    if (set != AMPROPSETID_Pin) return E_PROP_SET_UNSUPPORTED;
    if (id != AMPROPERTY_PIN_CATEGORY) return E_PROP_ID_UNSUPPORTED;
    if (support) *support = KSPROPERTY_SUPPORT_GET;
    return S_OK;
}

// ---- building ----

void OutputPin::add_media_type(qz::SubtypeCode subtype, int32_t width, int32_t height, int64_t avg) {
    UniqueMediaType t(qz::make_video_media_type(subtype, width, height, avg));
    // A refused type is dropped without a report, here as well as below when the filter is not
    // stopped or the pin is connected.
    if (!qz::parse_video_media_type(t.get())) return;
    std::unique_lock<std::mutex> state(filter_.state_mutex(), std::try_to_lock);
    if (!state.owns_lock() || filter_.state() != State_Stopped) return;
    std::lock_guard<std::mutex> g(lock_);
    if (connected_) return;
    // The order of the calls is the order of the offer, and the first entry is what a null
    // SetFormat selects.
    offered_.push_back(std::move(t));
}

bool OutputPin::set_default_format(qz::SubtypeCode subtype, int32_t width, int32_t height, int64_t avg) {
    const UniqueMediaType t(qz::make_video_media_type(subtype, width, height, avg));
    // The type must already be offered, so add_media_type comes first. formatChosen_ stays as it
    // is, which lets Connect go on to the other types.
    return set_format_locked(&t.get()) == S_OK;
}

// ---- enumeration ----

// Once the application chose a format, it comes first, in place of its
// entry of the offered list: a graph that reconnects the pin (Wine's sample
// grabber does when its output connects) takes the first type it accepts,
// which must be the chosen one.
size_t OutputPin::media_type_count() {
    std::lock_guard<std::mutex> g(lock_);
    // With 3 offered types the count stays 3 if the chosen one is among them; otherwise it is 4.
    return offered_.size() + (formatChosen_ && !chosenOffered_ ? 1 : 0);
}

bool OutputPin::media_type_at(size_t pos, AM_MEDIA_TYPE*& out) {
    std::lock_guard<std::mutex> g(lock_);
    out = nullptr;
    if (formatChosen_) {
        if (pos == 0) {
            out = qz::new_media_type_copy(current_.get());
            // True even if the copy failed: the position exists, and the null pointer tells the
            // enumerator that memory ran out.
            return true;
        }
        --pos;
        // Skips the entry already given at position 0. With A, B, C offered and B chosen,
        // positions 0 to 3 give B, A, C and the end: position 2 becomes 1, which is B's index, and
        // moves on to 2.
        if (chosenOffered_ && pos >= *chosenOffered_) ++pos;
    }
    if (pos >= offered_.size()) return false;
    out = qz::new_media_type_copy(offered_[pos].get());
    return true;
}

// ---- delivery ----

PinFormat OutputPin::current_format() {
    std::lock_guard<std::mutex> g(lock_);
    return PinFormat{currentSubtype_.load(), currentWidth_.load(), currentHeight_.load(),
                     currentAvg_.load(),     currentBytes_,        generation_};
}

uint8_t* OutputPin::begin_sample(uint64_t expected_bytes, uint64_t expected_generation) {
    ComPtr<IMemAllocator> allocator;
    ComPtr<IMemInputPin> input;
    uint64_t bytes;
    {
        std::lock_guard<std::mutex> g(lock_);
        // An expected size or generation of 0 means the caller does not check it.
        if (blocked_ || filter_.state() == State_Stopped || delivering_ || !allocator_ || !input_ ||
            currentBytes_ == 0 || currentBytes_ != negotiatedBytes_ ||
            (expected_bytes && expected_bytes != currentBytes_) ||
            (expected_generation && expected_generation != generation_))
            return nullptr;
        // Claimed under the same lock as the checks, so a stop either blocks this sample
        // beforehand or sees it and waits for it.
        delivering_ = true;
        deliveringThread_ = GetCurrentThreadId();
        allocator = allocator_;
        input = input_;
        bytes = currentBytes_;
    }
    ComPtr<IMediaSample> sample;
    BYTE* data = nullptr;
    // GetBuffer can wait for a free buffer, so lock_ is not held here; a stop needs it, and its
    // Decommit ends that wait.
    bool ok = SUCCEEDED(allocator->GetBuffer(&sample, nullptr, nullptr, 0)) && sample &&
              uint64_t(sample->GetSize()) >= bytes && SUCCEEDED(sample->SetActualDataLength(LONG(bytes))) &&
              SUCCEEDED(sample->SetDiscontinuity(FALSE)) && SUCCEEDED(sample->SetPreroll(FALSE)) &&
              SUCCEEDED(sample->SetSyncPoint(TRUE)) && SUCCEEDED(sample->GetPointer(&data)) && data;
    if (ok) {
        std::lock_guard<std::mutex> g(lock_);
        // The filter may have been stopped or flushed while GetBuffer waited, so the conditions
        // are checked again before the buffer is handed out.
        if (!blocked_ && filter_.state() != State_Stopped) {
            sample_ = std::move(sample);
            deliveryInput_ = std::move(input);
            // delivering_ stays set. The caller has to follow with deliver_sample on the same
            // thread, even for a frame it no longer wants, or stop_delivery runs into its timeout.
            return data;
        }
    }
    // The references go before delivery is reported as finished, so a waiting stop does not
    // continue while this thread still holds a buffer.
    sample.Reset();
    input.Reset();
    allocator.Reset();
    finish_delivery();
    return nullptr;
}

void OutputPin::deliver_sample(REFERENCE_TIME start, REFERENCE_TIME stop) {
    ComPtr<IMediaSample> sample;
    ComPtr<IMemInputPin> input;
    bool send;
    {
        std::lock_guard<std::mutex> g(lock_);
        // Does nothing without a successful begin_sample on this very thread.
        if (!delivering_ || deliveringThread_ != GetCurrentThreadId() || !sample_) return;
        sample = std::move(sample_);
        input = std::move(deliveryInput_);
        // If the pin was blocked since begin_sample, the buffer goes back to the allocator unsent.
        send = !blocked_ && filter_.state() != State_Stopped;
    }
    if (send && input) {
        HRESULT hr = sample->SetMediaTime(&start, &stop);
        if (SUCCEEDED(hr)) hr = sample->SetTime(&start, &stop);
        if (SUCCEEDED(hr)) hr = input->Receive(sample.Get());
        if (FAILED(hr)) {
            thread_local uint64_t next_log = 0;
            uint64_t now = GetTickCount64();
            // At most one line in five seconds for each thread: after a failure logged at tick
            // 20000 the next can appear from 25000.
            if (now >= next_log) {
                next_log = now + 5000;
                qz::log_filter_event(L"DSHOW event=Receive.failed client=%p hr=0x%08X", static_cast<void*>(&filter_),
                                     unsigned(hr));
            }
        }
    }
    sample.Reset();
    input.Reset();
    finish_delivery();
}

void OutputPin::finish_delivery() {
    {
        std::lock_guard<std::mutex> g(lock_);
        delivering_ = false;
        deliveringThread_ = 0;
    }
    // Notified after lock_ is released, so the woken thread can take it at once.
    deliveryDone_.notify_all();
}

HRESULT OutputPin::stop_delivery() {
    ComPtr<IPin> connected;
    ComPtr<IMemAllocator> allocator;
    {
        std::lock_guard<std::mutex> g(lock_);
        // A stop from inside the delivery, such as a downstream Receive calling back, would wait
        // for itself.
        if (delivering_ && deliveringThread_ == GetCurrentThreadId()) return VFW_E_WRONG_STATE;
        blocked_ = true;
        connected = connected_;
        allocator = allocator_;
    }
    // An error here does not end the sequence; the first one is kept and returned after the
    // remaining steps.
    HRESULT first = S_OK;
    if (connected) {
        // The flush lets a Receive held up downstream return, and the Decommit below does the same
        // for a waiting GetBuffer. Both have to come before the wait, or it could last until the
        // timeout.
        HRESULT hr = connected->BeginFlush();
        if (FAILED(hr)) first = hr;
    }
    if (allocator) {
        HRESULT hr = allocator->Decommit();
        if (FAILED(hr) && SUCCEEDED(first)) first = hr;
    }
    {
        std::unique_lock<std::mutex> g(lock_);
        // The wait lets go of lock_, which finish_delivery needs to clear delivering_.
        if (!deliveryDone_.wait_for(g, std::chrono::seconds(5), [this] { return !delivering_; })) return VFW_E_TIMEOUT;
    }
    if (connected) {
        HRESULT hr = connected->EndFlush();
        if (FAILED(hr) && SUCCEEDED(first)) first = hr;
    }
    return first;
}

bool OutputPin::take_allocator_for_start(ComPtr<IMemAllocator>& allocator) {
    std::lock_guard<std::mutex> g(lock_);
    // Being blocked is normal while stopped. In another state it means a flush or an unfinished
    // stop, and starting would cut into it.
    if (filter_.state() != State_Stopped && blocked_) return false;
    allocator = allocator_;
    return true;
}

void OutputPin::unblock_and_set_state(FILTER_STATE target) {
    // Both change under lock_, so begin_sample and EndFlush do not see an unblocked pin with the
    // old state.
    std::lock_guard<std::mutex> g(lock_);
    blocked_ = false;
    filter_.set_state(target);
}

}  // namespace DShow
