// The camera filter through its COM interfaces: interface tables, pin and
// enumerators, IAMStreamConfig, IKsPropertySet, graphs with Wine's sample
// grabber and null renderer, and the five-application admission limit,
// which 32-bit and 64-bit applications share (this binary's 32-bit build
// runs the 32-bit ones).
#include "filter/tests/camera_dll.h"
#include "filter/tools/capture_graph.h"
#include "channel/consumer_registry.h"
#include "channel/win32/win_handle.h"
#include "testkit/child_process.h"
#include "testkit/wait_until.h"
#include "testkit/helper_registry.h"
#include "testkit/named_signal.h"
#include "testkit/x86_programs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using Microsoft::WRL::ComPtr;
using namespace qz::test;

namespace {

ComPtr<IPin> output_pin(IBaseFilter* filter) { return qz::capture::find_pin(filter, PINDIR_OUTPUT); }

// An empty result stands for both a null object and a refused interface. T and riid are
// independent: query<IUnknown>(pin, IID_IPin) holds the IPin face typed as IUnknown, which lets
// the tests loop over a table of IIDs.
template <class T>
ComPtr<T> query(IUnknown* u, REFIID riid) {
    ComPtr<T> out;
    if (u) u->QueryInterface(riid, &out);
    return out;
}

// The object's identity pointer (its reference is given back at once).
IUnknown* identity(IUnknown* u) {
    // COM requires every face of one object to answer IID_IUnknown with the same pointer, so equal
    // results mean the same object. The result carries no reference: it is for comparison, while
    // the caller keeps the object alive.
    ComPtr<IUnknown> id;
    u->QueryInterface(IID_IUnknown, &id);
    return id.Get();
}

// The caller owns the returned type and gives it to free_type. The local structure stands in when
// no caps are wanted, since the camera answers a null caps pointer with E_POINTER. Anything but
// S_OK yields null, including the S_FALSE for an index past the end.
AM_MEDIA_TYPE* stream_caps(IAMStreamConfig* config, int index, VIDEO_STREAM_CONFIG_CAPS* caps = nullptr) {
    AM_MEDIA_TYPE* mt = nullptr;
    VIDEO_STREAM_CONFIG_CAPS local{};
    if (config->GetStreamCaps(index, &mt, reinterpret_cast<BYTE*>(caps ? caps : &local)) != S_OK) return nullptr;
    return mt;
}

// A view into the type's own format block, so it must not be used after free_type(mt).
const VIDEOINFOHEADER& vih(const AM_MEDIA_TYPE* mt) { return *reinterpret_cast<const VIDEOINFOHEADER*>(mt->pbFormat); }

// Index of the offered type with that subtype, size and interval, or -1.
int find_caps(IAMStreamConfig* config, const GUID& subtype, LONG w, LONG h, int64_t avg) {
    int count = 0, size = 0;
    config->GetNumberOfCapabilities(&count, &size);
    for (int i = 0; i < count; ++i) {
        AM_MEDIA_TYPE* mt = stream_caps(config, i);
        // The interval is compared exactly, in units of 100 ns: 30 fps is 10000000 / 30 = 333333.
        // The result is worked out before the type is freed because it reads the format block.
        bool match = mt && mt->subtype == subtype && vih(mt).bmiHeader.biWidth == w &&
                     vih(mt).bmiHeader.biHeight == h && vih(mt).AvgTimePerFrame == avg;
        free_type(mt);
        if (match) return i;
    }
    return -1;
}

// Gives each test an unconnected, stopped filter of camera 1 with its output pin, and demands
// afterwards that the module has no live object left. A test must therefore release every
// interface, media type enumerator and graph it obtained before its body ends, or TearDown fails.
class DShowFilter : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(com_.hr));
        // Has to pass before create_filter, which calls straight through the export pointer.
        ASSERT_TRUE(dll_.loaded());
        filter_ = dll_.create_filter();
        ASSERT_TRUE(filter_);
        pin_ = output_pin(filter_.Get());
        ASSERT_TRUE(pin_);
    }
    void TearDown() override {
        pin_.Reset();
        filter_.Reset();
        EXPECT_EQ(dll_.can_unload_now(), S_OK) << "a COM object of the module is still alive";
    }

    // The order matters: members are destroyed in reverse, so the pin and filter pointers go
    // before the module, and the apartment goes last. This also covers a SetUp that stopped
    // halfway.
    ComScope com_;
    CameraDll dll_;
    ComPtr<IBaseFilter> filter_;
    ComPtr<IPin> pin_;
};

TEST_F(DShowFilter, InterfaceTablesAndIdentity) {
    // Stays comparable for the whole test because filter_ keeps the object alive, so its address
    // cannot be reused by another object.
    IUnknown* id = identity(filter_.Get());
    for (const IID* iid : {&IID_IUnknown, &IID_IPersist, &IID_IMediaFilter, &IID_IBaseFilter}) {
        auto face = query<IUnknown>(filter_.Get(), *iid);
        ASSERT_TRUE(face);
        EXPECT_EQ(identity(face.Get()), id);
    }
    for (const IID* iid : {&IID_IPin, &IID_IAMStreamConfig, &IID_IKsPropertySet, &IID_IMediaSeeking,
                           &IID_IPersistPropertyBag, &IID_IEnumPins}) {
        // Starts as a non-null value so that the check below proves the refusal cleared it; COM
        // requires a failed QueryInterface to store null.
        void* p = reinterpret_cast<void*>(1);
        EXPECT_EQ(filter_->QueryInterface(*iid, &p), E_NOINTERFACE);
        EXPECT_EQ(p, nullptr);
    }
    // The misc-flags object is a COM object of its own.
    auto misc = query<IAMFilterMiscFlags>(filter_.Get(), IID_IAMFilterMiscFlags);
    ASSERT_TRUE(misc);
    EXPECT_EQ(misc->GetMiscFlags(), ULONG(AM_FILTER_MISC_FLAGS_IS_SOURCE));
    EXPECT_NE(identity(misc.Get()), id);
    EXPECT_FALSE(query<IBaseFilter>(misc.Get(), IID_IBaseFilter));

    // The pin: three faces, IUnknown is the IPin face.
    IUnknown* pin_id = identity(pin_.Get());
    EXPECT_EQ(pin_id, static_cast<IUnknown*>(pin_.Get()));
    for (const IID* iid : {&IID_IPin, &IID_IAMStreamConfig, &IID_IKsPropertySet}) {
        auto face = query<IUnknown>(pin_.Get(), *iid);
        ASSERT_TRUE(face);
        EXPECT_EQ(identity(face.Get()), pin_id);
    }
    for (const IID* iid : {&IID_IBaseFilter, &IID_IMemInputPin, &IID_IAMFilterMiscFlags, &IID_IEnumMediaTypes}) {
        void* p = reinterpret_cast<void*>(1);
        EXPECT_EQ(pin_->QueryInterface(*iid, &p), E_NOINTERFACE);
        EXPECT_EQ(p, nullptr);
    }

    ComPtr<IEnumPins> pins;
    ASSERT_EQ(filter_->EnumPins(&pins), S_OK);
    EXPECT_TRUE(query<IEnumPins>(pins.Get(), IID_IEnumPins));
    EXPECT_FALSE(query<IEnumMediaTypes>(pins.Get(), IID_IEnumMediaTypes));
    ComPtr<IEnumMediaTypes> types;
    ASSERT_EQ(pin_->EnumMediaTypes(&types), S_OK);
    EXPECT_TRUE(query<IEnumMediaTypes>(types.Get(), IID_IEnumMediaTypes));
    EXPECT_FALSE(query<IEnumPins>(types.Get(), IID_IEnumPins));
}

// References are dropped one at a time, with the unload answer checked between the steps, so that
// each remaining object is shown to hold the module by itself: first the enumerator together with
// the misc-flags object, then the misc-flags object alone.
TEST_F(DShowFilter, ObjectsOutliveTheFilterAndHoldTheModule) {
    auto misc = query<IAMFilterMiscFlags>(filter_.Get(), IID_IAMFilterMiscFlags);
    ComPtr<IEnumMediaTypes> types;
    ASSERT_EQ(pin_->EnumMediaTypes(&types), S_OK);
    pin_.Reset();
    filter_.Reset();
    // The enumerator keeps the filter; the misc-flags object keeps itself.
    EXPECT_EQ(dll_.can_unload_now(), S_FALSE);
    types.Reset();
    EXPECT_EQ(dll_.can_unload_now(), S_FALSE);
    EXPECT_EQ(misc->GetMiscFlags(), ULONG(AM_FILTER_MISC_FLAGS_IS_SOURCE));
    misc.Reset();
    EXPECT_EQ(dll_.can_unload_now(), S_OK);

    // A class factory and a server lock hold the module too.
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(dll_.get_class_object(kCamera1, IID_IClassFactory, &factory), S_OK);
    EXPECT_EQ(dll_.can_unload_now(), S_FALSE);
    // The lock outlives the factory that set it, so the module stays held after the Reset below. A
    // second factory is then needed to undo the lock; left in place, it would make TearDown's
    // unload check fail.
    ASSERT_EQ(factory->LockServer(TRUE), S_OK);
    factory.Reset();
    EXPECT_EQ(dll_.can_unload_now(), S_FALSE);
    ASSERT_EQ(dll_.get_class_object(kCamera1, IID_IClassFactory, &factory), S_OK);
    ASSERT_EQ(factory->LockServer(FALSE), S_OK);
    factory.Reset();
}

TEST_F(DShowFilter, PinEnumerationLookupAndInfo) {
    ComPtr<IEnumPins> pins;
    ASSERT_EQ(filter_->EnumPins(&pins), S_OK);
    IPin* got[2] = {};
    // A value the call cannot report, so the check below shows that Next wrote the count even
    // though it delivered fewer pins than were asked for.
    ULONG fetched = 9;
    EXPECT_EQ(pins->Next(2, got, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 1u);
    EXPECT_EQ(got[0], pin_.Get());
    ComPtr<IPin> first;
    *first.ReleaseAndGetAddressOf() = got[0];  // adopts the reference Next handed out
    EXPECT_EQ(pins->Next(1, got, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(pins->Reset(), S_OK);
    EXPECT_EQ(pins->Skip(1), S_OK);
    EXPECT_EQ(pins->Reset(), S_OK);
    EXPECT_EQ(pins->Skip(2), S_FALSE);
    // A count this large tests the arithmetic of the position: added in 32 bits, 1 + 0xFFFFFFFF
    // wraps to 0, which would look like a place inside the list.
    EXPECT_EQ(pins->Skip(0xFFFFFFFFu), S_FALSE);
    EXPECT_EQ(pins->Clone(nullptr), E_POINTER);
    EXPECT_EQ(filter_->EnumPins(nullptr), E_POINTER);

    ComPtr<IPin> found;
    EXPECT_EQ(filter_->FindPin(L"Output Pin", &found), S_OK);
    EXPECT_EQ(found.Get(), pin_.Get());
    // The lookup is case-sensitive. WRL's & operator releases the pin found before, so found stays
    // empty unless the call stores something.
    EXPECT_EQ(filter_->FindPin(L"output pin", &found), VFW_E_NOT_FOUND);
    EXPECT_FALSE(found);

    FILTER_INFO info{};
    ASSERT_EQ(filter_->QueryFilterInfo(&info), S_OK);
    EXPECT_STREQ(info.achName, L"QZ RIVU");
    // The filter has not joined a graph yet. In a graph, the caller would receive a reference here
    // and have to release it.
    EXPECT_EQ(info.pGraph, nullptr);

    PIN_INFO pi{};
    ASSERT_EQ(pin_->QueryPinInfo(&pi), S_OK);
    EXPECT_EQ(pi.pFilter, filter_.Get());
    EXPECT_EQ(pi.dir, PINDIR_OUTPUT);
    EXPECT_STREQ(pi.achName, L"Video Output");
    ComPtr<IBaseFilter> owner;
    *owner.ReleaseAndGetAddressOf() = pi.pFilter;  // adopts the reference QueryPinInfo handed out
    qz::UniqueCoTaskMem<wchar_t> id;
    ASSERT_EQ(pin_->QueryId(id.put()), S_OK);
    EXPECT_STREQ(id.get(), L"Output Pin");
    // The direction alone decides: the output pin answers this way even though both arguments are
    // null, so a null check must not come first with E_POINTER.
    EXPECT_EQ(pin_->ReceiveConnection(nullptr, nullptr), VFW_E_INVALID_DIRECTION);
    EXPECT_EQ(pin_->Disconnect(), S_FALSE);
    ComPtr<IPin> peer;
    EXPECT_EQ(pin_->ConnectedTo(&peer), VFW_E_NOT_CONNECTED);

    FILTER_STATE state = State_Running;
    EXPECT_EQ(filter_->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Stopped);
}

TEST_F(DShowFilter, StreamConfigListsWhatTheEnumeratorOffers) {
    auto config = query<IAMStreamConfig>(pin_.Get(), IID_IAMStreamConfig);
    ASSERT_TRUE(config);
    int count = 0, size = 0;
    ASSERT_EQ(config->GetNumberOfCapabilities(&count, &size), S_OK);
    EXPECT_EQ(count, 48);  // no producer: four subtypes × twelve fixed sizes
    EXPECT_EQ(size, int(sizeof(VIDEO_STREAM_CONFIG_CAPS)));
    EXPECT_EQ(size, 128);

    // Walks both lists in step. Index i of GetStreamCaps has to describe the same type as the
    // enumerator's i-th element, down to the bytes of the format block.
    ComPtr<IEnumMediaTypes> types;
    ASSERT_EQ(pin_->EnumMediaTypes(&types), S_OK);
    for (int i = 0; i < count; ++i) {
        VIDEO_STREAM_CONFIG_CAPS caps{};
        AM_MEDIA_TYPE* a = stream_caps(config.Get(), i, &caps);
        AM_MEDIA_TYPE* b = nullptr;
        ASSERT_EQ(types->Next(1, &b, nullptr), S_OK);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->subtype, b->subtype);
        // The size of VIDEOINFOHEADER: two rectangles of 16 bytes, two 4-byte rates and the 8-byte
        // interval make 48, and the 40-byte BITMAPINFOHEADER brings it to 88.
        EXPECT_EQ(a->cbFormat, 88u);
        EXPECT_EQ(0, memcmp(a->pbFormat, b->pbFormat, 88));
        const auto& v = vih(a);
        EXPECT_EQ(caps.guid, FORMAT_VideoInfo);
        // Each entry describes one fixed size and rate, so minimum and maximum are equal; the
        // width is checked through the maximum and the height through the minimum.
        EXPECT_EQ(caps.MaxOutputSize.cx, v.bmiHeader.biWidth);
        EXPECT_EQ(caps.MinOutputSize.cy, v.bmiHeader.biHeight);
        EXPECT_EQ(caps.MinFrameInterval, v.AvgTimePerFrame);
        EXPECT_EQ(caps.MaxFrameInterval, v.AvgTimePerFrame);
        EXPECT_EQ(pin_->QueryAccept(a), S_OK);
        free_type(a);
        free_type(b);
    }
    AM_MEDIA_TYPE* rest = nullptr;
    ULONG fetched = 7;
    EXPECT_EQ(types->Next(1, &rest, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);

    AM_MEDIA_TYPE* mt = nullptr;
    BYTE caps[128];
    // The index is zero-based, so count (48 here) is the first one past the end. That is reported
    // as S_FALSE, the signal that a caller's loop is over, whereas a negative index is an error.
    EXPECT_EQ(config->GetStreamCaps(count, &mt, caps), S_FALSE);
    EXPECT_EQ(config->GetStreamCaps(-1, &mt, caps), E_INVALIDARG);
    EXPECT_EQ(config->GetStreamCaps(0, nullptr, caps), E_POINTER);
    EXPECT_EQ(config->GetStreamCaps(0, &mt, nullptr), E_POINTER);

    // The default: RGB32 1920 × 1080 at 60/1.
    AM_MEDIA_TYPE* current = nullptr;
    ASSERT_EQ(config->GetFormat(&current), S_OK);
    EXPECT_EQ(current->subtype, MEDIASUBTYPE_RGB32);
    EXPECT_EQ(vih(current).bmiHeader.biWidth, 1920);
    // 10000000 / 60 is 166666.67, cut down to whole units of 100 ns.
    EXPECT_EQ(vih(current).AvgTimePerFrame, 166666);
    free_type(current);
}

TEST_F(DShowFilter, SetFormatTakesOfferedTypesOnly) {
    auto config = query<IAMStreamConfig>(pin_.Get(), IID_IAMStreamConfig);
    // Differs from the default in subtype, size and rate, so that each of the checks on the
    // current format can tell the two apart.
    int yuy2 = find_caps(config.Get(), MEDIASUBTYPE_YUY2, 1280, 720, 333333);
    ASSERT_GE(yuy2, 0);
    AM_MEDIA_TYPE* chosen = stream_caps(config.Get(), yuy2);
    ASSERT_EQ(config->SetFormat(chosen), S_OK);
    {
        // The chosen format is enumerated first (a reconnecting graph takes
        // it), and only there: the list keeps its length.
        int count = 0, size = 0;
        // Taken after SetFormat. Counting the enumerator's entries against it shows that the
        // chosen type was moved to the front and not added a second time.
        ASSERT_EQ(config->GetNumberOfCapabilities(&count, &size), S_OK);
        ComPtr<IEnumMediaTypes> types;
        ASSERT_EQ(pin_->EnumMediaTypes(&types), S_OK);
        int listed = 0, chosenSeen = 0;
        AM_MEDIA_TYPE* mt = nullptr;
        while (types->Next(1, &mt, nullptr) == S_OK) {
            const bool isChosen = mt->subtype == MEDIASUBTYPE_YUY2 && vih(mt).bmiHeader.biWidth == 1280 &&
                                  vih(mt).bmiHeader.biHeight == 720 && vih(mt).AvgTimePerFrame == 333333;
            if (listed == 0) {
                EXPECT_TRUE(isChosen) << "the chosen format comes first";
            }
            chosenSeen += isChosen ? 1 : 0;
            ++listed;
            free_type(mt);
        }
        EXPECT_EQ(listed, count);
        EXPECT_EQ(chosenSeen, 1);
    }

    // One way to spoil an offered type. edit changes the type and its format block in place, and
    // what names the case in failure messages.
    struct Case {
        const char* what;
        void (*edit)(AM_MEDIA_TYPE&, VIDEOINFOHEADER&);
        HRESULT expected;
    };
    const Case cases[] = {
        {"top-down height", [](AM_MEDIA_TYPE&, VIDEOINFOHEADER& v) { v.bmiHeader.biHeight = -720; },
         VFW_E_INVALIDMEDIATYPE},
        {"size not offered",
         [](AM_MEDIA_TYPE&, VIDEOINFOHEADER& v) {
             v.bmiHeader.biWidth = 640;
             v.bmiHeader.biHeight = 480;
             // The image size and the rectangles still describe the picture the type was made for.
             // They are cleared so that they do not contradict the new size, which leaves the size
             // itself as the ground for refusal.
             v.bmiHeader.biSizeImage = 0;
             v.rcSource = v.rcTarget = RECT{};
         },
         VFW_E_INVALIDMEDIATYPE},
        {"interval two units off", [](AM_MEDIA_TYPE&, VIDEOINFOHEADER& v) { v.AvgTimePerFrame = 333335; },
         VFW_E_INVALIDMEDIATYPE},
        {"wrong format type", [](AM_MEDIA_TYPE& m, VIDEOINFOHEADER&) { m.formattype = FORMAT_VideoInfo2; },
         VFW_E_INVALIDMEDIATYPE},
        {"short format block", [](AM_MEDIA_TYPE& m, VIDEOINFOHEADER&) { m.cbFormat = 40; }, VFW_E_INVALIDMEDIATYPE},
        {"unknown subtype", [](AM_MEDIA_TYPE& m, VIDEOINFOHEADER&) { m.subtype = MEDIASUBTYPE_UYVY; },
         VFW_E_INVALIDMEDIATYPE},
    };
    for (const Case& c : cases) {
        // A fresh copy for every case, so no edit carries over. It is RGB32 at 1920 wide while the
        // current format is YUY2 at 1280 wide, so a type wrongly taken over would show in
        // GetFormat below.
        AM_MEDIA_TYPE* t = stream_caps(config.Get(), find_caps(config.Get(), MEDIASUBTYPE_RGB32, 1920, 1080, 333333));
        ASSERT_TRUE(t);
        c.edit(*t, *reinterpret_cast<VIDEOINFOHEADER*>(t->pbFormat));
        EXPECT_EQ(config->SetFormat(t), c.expected) << c.what;
        // SetFormat reports an error code, but QueryAccept says no with S_FALSE, which SUCCEEDED()
        // would count as a yes. Callers have to compare with S_OK.
        EXPECT_EQ(pin_->QueryAccept(t), S_FALSE) << c.what;
        // Puts back the length that the short-block case set to 40, so the type is freed with its
        // true size.
        t->cbFormat = 88;
        free_type(t);
        AM_MEDIA_TYPE* now = nullptr;
        ASSERT_EQ(config->GetFormat(&now), S_OK);
        EXPECT_EQ(now->subtype, MEDIASUBTYPE_YUY2) << c.what << ": the format changed";
        EXPECT_EQ(vih(now).bmiHeader.biWidth, 1280) << c.what;
        EXPECT_EQ(vih(now).AvgTimePerFrame, 333333) << c.what;
        free_type(now);
    }
    // One unit off is the same offered type.
    reinterpret_cast<VIDEOINFOHEADER*>(chosen->pbFormat)->AvgTimePerFrame = 333334;
    // Together with the refused case above, this fixes the tolerance: against the offered 333333,
    // 333334 is accepted and 333335 is not.
    EXPECT_EQ(config->SetFormat(chosen), S_OK);
    free_type(chosen);
    EXPECT_EQ(config->SetFormat(nullptr), S_OK);  // the first offered type
    AM_MEDIA_TYPE* now = nullptr;
    ASSERT_EQ(config->GetFormat(&now), S_OK);
    EXPECT_EQ(now->subtype, MEDIASUBTYPE_RGB32);
    free_type(now);
}

TEST_F(DShowFilter, KsPropertySetNamesACapturePin) {
    auto ks = query<IKsPropertySet>(pin_.Get(), IID_IKsPropertySet);
    ASSERT_TRUE(ks);
    GUID category{};
    DWORD returned = 0;
    EXPECT_EQ(ks->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category, sizeof category, &returned),
              S_OK);
    EXPECT_EQ(category, PIN_CATEGORY_CAPTURE);
    EXPECT_EQ(returned, 16u);
    returned = 0;
    // A null buffer of length 0 is a size query: it succeeds and reports the 16 bytes of a GUID.
    // It is an error only when there is no place for the size either, as the next call shows.
    EXPECT_EQ(ks->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, nullptr, 0, &returned), S_OK);
    EXPECT_EQ(returned, 16u);
    EXPECT_EQ(ks->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, nullptr, 0, nullptr), E_POINTER);
    // One byte short of a GUID. The value is refused as a whole instead of being cut off.
    EXPECT_EQ(ks->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category, 15, nullptr), E_UNEXPECTED);
    // A known set with an unknown property and an unknown set give different codes, so the set has
    // to be looked at before the property id.
    EXPECT_EQ(ks->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_MEDIUM, nullptr, 0, &category, 16, nullptr),
              E_PROP_ID_UNSUPPORTED);
    EXPECT_EQ(ks->Get(PIN_CATEGORY_CAPTURE, 0, nullptr, 0, &category, 16, nullptr), E_PROP_SET_UNSUPPORTED);
    DWORD support = 0;
    EXPECT_EQ(ks->QuerySupported(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, &support), S_OK);
    EXPECT_EQ(support, DWORD(KSPROPERTY_SUPPORT_GET));
    EXPECT_EQ(ks->Set(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category, 16), E_NOTIMPL);
}

// Counts the samples the graph has collected so far, not those arriving from now on. To wait for
// new ones, call clear_samples() first or add to the earlier count, as in before + 3.
bool wait_for_samples(const qz::capture::CaptureGraph& g, size_t n, DWORD ms) {
    return testkit::wait_until([&] { return g.samples().size() >= n; }, ms, 10);
}

struct SubtypeCase {
    const char* name;
    GUID subtype;
};
const SubtypeCase kSubtypes[] = {{"RGB32", MEDIASUBTYPE_RGB32},
                                 {"ARGB32", MEDIASUBTYPE_ARGB32},
                                 {"NV12", MEDIASUBTYPE_NV12},
                                 {"YUY2", MEDIASUBTYPE_YUY2}};

TEST_F(DShowFilter, GraphWithSampleGrabberInEverySubtype) {
    // The fixture's own filter would keep the module in use and spoil the unload check at the end
    // of each round.
    pin_.Reset();
    filter_.Reset();
    for (const auto& c : kSubtypes) {
        SCOPED_TRACE(c.name);
        ComPtr<IBaseFilter> filter = dll_.create_filter();
        ComPtr<IPin> pin = output_pin(filter.Get());
        qz::capture::CaptureGraph graph;
        // No SetFormat: Connect finds the offered type the grabber takes.
        ASSERT_EQ(graph.build(filter.Get(), c.subtype), S_OK);
        EXPECT_EQ(graph.connection_type().subtype, c.subtype);

        ComPtr<IPin> peer;
        EXPECT_EQ(pin->ConnectedTo(&peer), S_OK);
        // The same call is refused for two reasons: stopped, it is the existing connection; below,
        // while running, it is the state. So the state check has to come before the connection
        // check.
        EXPECT_EQ(pin->Connect(peer.Get(), nullptr), VFW_E_ALREADY_CONNECTED);

        IMediaControl* mc = graph.control();
        HRESULT hr = mc->Run();
        // S_FALSE means that the graph has not finished the change yet. GetState below waits up to
        // 2000 ms for it, so the state is read after that call and not straight after Run.
        EXPECT_TRUE(hr == S_OK || hr == S_FALSE) << std::hex << hr;
        OAFilterState state = -1;
        EXPECT_EQ(mc->GetState(2000, &state), S_OK);
        EXPECT_EQ(state, State_Running);
        EXPECT_TRUE(wait_for_samples(graph, 3, 3000));
        EXPECT_EQ(pin->Connect(peer.Get(), nullptr), VFW_E_NOT_STOPPED);
        EXPECT_EQ(pin->Disconnect(), VFW_E_NOT_STOPPED);

        hr = mc->Pause();
        EXPECT_TRUE(SUCCEEDED(hr)) << std::hex << hr;
        hr = mc->GetState(2000, &state);
        // VFW_S_CANT_CUE is a success code for a source that delivers no data while paused. The
        // graph is paused all the same, which the state checks confirm.
        EXPECT_TRUE(hr == S_OK || hr == VFW_S_CANT_CUE) << std::hex << hr;
        EXPECT_EQ(state, State_Paused);
        FILTER_STATE fs = State_Stopped;
        EXPECT_EQ(filter->GetState(0, &fs), S_OK);
        EXPECT_EQ(fs, State_Paused);

        ASSERT_EQ(mc->Stop(), S_OK);
        EXPECT_EQ(mc->GetState(2000, &state), S_OK);
        EXPECT_EQ(state, State_Stopped);
        // Cleared after Stop has returned, so whatever turns up during the following 100 ms was
        // delivered too late. At 30 fps a frame is due every 33 ms, so a delivery still going
        // would show.
        graph.clear_samples();
        Sleep(100);
        EXPECT_TRUE(graph.samples().empty()) << "samples after Stop";

        hr = mc->Run();
        EXPECT_TRUE(hr == S_OK || hr == S_FALSE) << std::hex << hr;
        EXPECT_TRUE(wait_for_samples(graph, 2, 3000));
        auto samples = graph.samples();
        ASSERT_FALSE(samples.empty());
        EXPECT_EQ(samples.front().start, 0) << "stream time restarts at 0 after Stop";
        ASSERT_EQ(mc->Stop(), S_OK);
        // The graph goes first because it holds the filter as well; the pin and filter references
        // are then the last ones. The peer still held belongs to the grabber and does not count
        // for the camera module.
        graph.release();
        pin.Reset();
        filter.Reset();
        EXPECT_EQ(dll_.can_unload_now(), S_OK);
    }
}

TEST_F(DShowFilter, StateCallsFromTheDeliveryThreadAreRefused) {
    qz::capture::CaptureGraph graph;
    ASSERT_EQ(graph.build(filter_.Get(), MEDIASUBTYPE_RGB32), S_OK);
    std::atomic<int> calls{0};
    std::atomic<HRESULT> stop{S_OK}, pause{S_OK}, run{S_OK};
    // A plain pointer, so the hook adds no reference; filter_ keeps the filter alive for as long
    // as the graph runs.
    IBaseFilter* f = filter_.Get();
    graph.set_sample_hook([&](IMediaSample*) {
        // Makes the three calls on the first sample and lets later ones pass. Stopping waits for
        // the delivery to end, so a Stop carried out on the delivery thread would wait for itself;
        // the filter has to refuse it.
        if (calls++ != 0) return;
        stop = f->Stop();
        pause = f->Pause();
        run = f->Run(0);
    });
    graph.control()->Run();
    ASSERT_TRUE(wait_for_samples(graph, 3, 3000)) << "delivery stalled after a re-entrant call";
    EXPECT_EQ(stop.load(), VFW_E_WRONG_STATE);
    EXPECT_EQ(pause.load(), VFW_E_WRONG_STATE);
    EXPECT_EQ(run.load(), VFW_E_WRONG_STATE);
    // The hook refers to local variables declared after the graph, which are destroyed before it,
    // so it is removed while they still exist.
    graph.set_sample_hook(nullptr);
    EXPECT_EQ(graph.control()->Stop(), S_OK);
}

// The downstream filter keeps every sample, so the delivery thread ends up
// waiting in the allocator's GetBuffer: Stop still completes at once.
TEST_F(DShowFilter, StopWhileTheDeliveryWaitsForABuffer) {
    qz::capture::CaptureGraph graph;
    ASSERT_EQ(graph.build(filter_.Get(), MEDIASUBTYPE_NV12), S_OK);
    std::mutex keptLock;
    std::vector<ComPtr<IMediaSample>> kept;
    graph.set_sample_hook([&](IMediaSample* sample) {
        // The hook runs on the delivery thread while the test thread empties the list later on, so
        // both take this lock.
        std::lock_guard<std::mutex> g(keptLock);
        // The ComPtr adds a reference, which keeps the sample's buffer from going back to the
        // allocator.
        kept.emplace_back(sample);
    });
    ASSERT_TRUE(SUCCEEDED(graph.control()->Run()));
    ASSERT_TRUE(wait_for_samples(graph, 1, 5000));
    // No new sample for half a second: every buffer is held.
    size_t seen = 0;
    // Succeeds once the count has stood still for 500 ms. With three buffers, for instance, one
    // pass sees 3 instead of 0, stores it and returns false; the next finds 3 again, sleeps, still
    // finds 3 and ends the wait.
    ASSERT_TRUE(testkit::wait_until(
        [&] {
            const size_t n = graph.samples().size();
            if (n != seen) {
                seen = n;
                return false;
            }
            Sleep(500);
            return graph.samples().size() == seen;
        },
        10000, 10));

    // The samples are still held at this point. Releasing them before Stop would hand buffers back
    // and end the very wait this test is about.
    const ULONGLONG t0 = GetTickCount64();
    EXPECT_EQ(graph.control()->Stop(), S_OK);
    const ULONGLONG took = GetTickCount64() - t0;
    std::printf("[ figure ] Stop while the delivery waits for a buffer: %llu ms (%zu buffers held)\n", took, seen);
    // The allocator's decommit ends the wait; the 5 s limit of a stuck
    // delivery is never reached.
    EXPECT_LT(took, 4000u);
    FILTER_STATE state = State_Running;
    EXPECT_EQ(filter_->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Stopped);
    EXPECT_EQ(qz::UniqueHandle(OpenEventW(SYNCHRONIZE, FALSE, L"Local\\QZLAB.QZVCAM.Instance.1.ActiveGraphs.v1")).get(),
              nullptr)
        << "Stop withdrew the admission";
    graph.set_sample_hook(nullptr);
    {
        // Gives all buffers back before the second run, which needs free ones to deliver its
        // samples. The hook is already removed, so none is kept again.
        std::lock_guard<std::mutex> g(keptLock);
        kept.clear();
    }
    // The graph runs again afterwards.
    graph.clear_samples();
    ASSERT_TRUE(SUCCEEDED(graph.control()->Run()));
    EXPECT_TRUE(wait_for_samples(graph, 3, 5000));
    EXPECT_EQ(graph.control()->Stop(), S_OK);
}

// The camera's management gate is held (its administration is changing it)
// for longer than the filter waits: Pause, Run and Stop answer
// VFW_E_WRONG_STATE and change nothing.
TEST_F(DShowFilter, ManagementGateHeldLongerThanTwoSecondsRefusesStateChanges) {
    qz::capture::CaptureGraph graph;
    ASSERT_EQ(graph.build(filter_.Get(), MEDIASUBTYPE_RGB32), S_OK);
    // Both are manual-reset events: a signal stays set until hold_gate resets it, which it does
    // before each of its two uses.
    qz::UniqueHandle held(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
        release(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    auto hold_gate = [&] {
        ResetEvent(held.get());
        ResetEvent(release.get());
        // A mutex belongs to a thread, and its owner passes every further wait on it. Held by the
        // test thread, the gate would not stop the calls made from there, so another thread takes
        // it and, as ownership requires, releases it.
        return std::thread([&] {
            qz::UniqueHandle gate(CreateMutexW(nullptr, FALSE, L"Local\\QZLAB.QZVCAM.Instance.1.ManagementGate.v1"));
            WaitForSingleObject(gate.get(), INFINITE);
            SetEvent(held.get());
            WaitForSingleObject(release.get(), 60000);
            ReleaseMutex(gate.get());
        });
    };
    // Tells whether the camera's marker event exists. The handle opened for the look is closed
    // again before the lambda returns, so asking does not keep the marker alive.
    auto marker = [] {
        return qz::UniqueHandle(OpenEventW(SYNCHRONIZE, FALSE, L"Local\\QZLAB.QZVCAM.Instance.1.ActiveGraphs.v1"))
                   .get() != nullptr;
    };
    auto state = [&] {
        FILTER_STATE s = State_Stopped;
        filter_->GetState(0, &s);
        return s;
    };
    // Returns the elapsed milliseconds and passes the call's result out through hr.
    auto timed = [](auto&& call, HRESULT& hr) {
        const ULONGLONG t0 = GetTickCount64();
        hr = call();
        return GetTickCount64() - t0;
    };

    // Stopped: neither Pause nor Run admits the graph.
    std::thread holder = hold_gate();
    ASSERT_EQ(WaitForSingleObject(held.get(), 5000), WAIT_OBJECT_0);
    for (bool run : {false, true}) {
        HRESULT hr = S_OK;
        const ULONGLONG took = timed([&] { return run ? filter_->Run(0) : filter_->Pause(); }, hr);
        EXPECT_EQ(hr, VFW_E_WRONG_STATE) << (run ? "Run" : "Pause");
        // The 50 ms allow for the coarse steps of GetTickCount64: a wait measured as 1985 ms gives
        // 2035 and passes, while an answer after 1900 ms gives 1950 and fails.
        EXPECT_GE(took + 50, 2000u) << "the gate is waited for 2000 ms";
        EXPECT_EQ(state(), State_Stopped);
        EXPECT_FALSE(marker());
        // Index 0 is the camera whose objects are named Instance.1. A refused start must leave no
        // registry entry behind, as it would use up one of the five places.
        EXPECT_TRUE(qz::list_live_consumers(0).empty());
    }
    SetEvent(release.get());
    holder.join();

    // Running: Stop is refused and the graph goes on delivering.
    ASSERT_TRUE(SUCCEEDED(graph.control()->Run()));
    ASSERT_TRUE(wait_for_samples(graph, 2, 5000));
    holder = hold_gate();
    ASSERT_EQ(WaitForSingleObject(held.get(), 5000), WAIT_OBJECT_0);
    HRESULT hr = S_OK;
    // Asks the filter directly and not the graph, so the grabber and the renderer keep running and
    // can show that delivery continues.
    timed([&] { return filter_->Stop(); }, hr);
    EXPECT_EQ(hr, VFW_E_WRONG_STATE);
    EXPECT_EQ(state(), State_Running);
    EXPECT_TRUE(marker());
    EXPECT_EQ(qz::list_live_consumers(0).size(), 1u);
    const size_t before = graph.samples().size();
    EXPECT_TRUE(wait_for_samples(graph, before + 3, 5000)) << "delivery goes on";
    SetEvent(release.get());
    holder.join();
    EXPECT_EQ(graph.control()->Stop(), S_OK);
    EXPECT_FALSE(marker());
}

TEST_F(DShowFilter, RunWhileFlushingIsRefused) {
    ASSERT_EQ(filter_->Pause(), S_OK);  // an unconnected pin can be paused
    ASSERT_EQ(pin_->BeginFlush(), S_OK);
    // The refusal must leave the filter paused, so that the same Run succeeds once EndFlush has
    // ended the flush.
    EXPECT_EQ(filter_->Run(0), VFW_E_WRONG_STATE);
    FILTER_STATE state = State_Stopped;
    EXPECT_EQ(filter_->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Paused);
    ASSERT_EQ(pin_->EndFlush(), S_OK);
    EXPECT_EQ(filter_->Run(0), S_OK);
    // Waits for the change to complete, however long it takes; a timeout of 0 could meet the
    // filter halfway.
    EXPECT_EQ(filter_->GetState(INFINITE, &state), S_OK);
    EXPECT_EQ(state, State_Running);
    EXPECT_EQ(filter_->Stop(), S_OK);
}

TEST_F(DShowFilter, ReleasingARunningGraphEndsEverything) {
    qz::capture::CaptureGraph graph;
    ASSERT_EQ(graph.build(filter_.Get(), MEDIASUBTYPE_RGB32), S_OK);
    // Leaves the graph as the sole holder of the filter. With these references alive, releasing
    // the graph would not destroy the filter, and its destructor is what this test is about.
    pin_.Reset();
    filter_.Reset();
    graph.control()->Run();
    ASSERT_TRUE(wait_for_samples(graph, 2, 3000));
    EXPECT_EQ(dll_.can_unload_now(), S_FALSE);
    // Drop the graph without Stop on our side: the destructor stops the
    // pin, joins the threads and withdraws the admission.
    graph.release();
    EXPECT_EQ(dll_.can_unload_now(), S_OK);
    qz::UniqueHandle marker(OpenEventW(SYNCHRONIZE, FALSE, L"Local\\QZLAB.QZVCAM.Instance.1.ActiveGraphs.v1"));
    EXPECT_EQ(marker.get(), nullptr);
}

// ---- admission across processes ----

BOOL CALLBACK count_notice_window(HWND w, LPARAM count) {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    wchar_t title[64] = {};
    GetWindowTextW(w, title, 64);
    // Other applications of the same test may show a notice with the same caption, so the process
    // id is compared too. Returning TRUE keeps the enumeration going, which makes the result a
    // count and not just a first hit.
    if (pid == GetCurrentProcessId() && wcscmp(title, L"栖岚摄像头") == 0) ++*reinterpret_cast<int*>(count);
    return TRUE;
}

// Top-level windows of this process with the limit notice's caption.
int notice_windows() {
    int count = 0;
    EnumWindows(&count_notice_window, reinterpret_cast<LPARAM>(&count));
    return count;
}

// args: scope, id. Pauses a graph with camera 1 and reports "up.<id>", or
// "refused.<id>" (+ "stopped.<id>" when the graph stayed stopped) and then
// retries on "retry.<id>". Stops on "down.<id>".
QZ_TEST_HELPER(camera_graph) {
    // Each step that can fail has its own exit code, from 2 for no filter to 6 for a missing
    // "down" signal, so the parent can tell from the code how far the application got.
    const std::wstring& scope = args.at(0);
    const std::wstring& id = args.at(1);
    ComScope com;
    CameraDll dll;
    testkit::NamedSignal up(scope, L"up." + id), refused(scope, L"refused." + id), stopped(scope, L"stopped." + id),
        retry(scope, L"retry." + id), down(scope, L"down." + id), noticed(scope, L"noticed." + id);
    ComPtr<IBaseFilter> filter = dll.create_filter();
    if (!filter) return 2;
    qz::capture::CaptureGraph graph;
    if (FAILED(graph.build(filter.Get(), MEDIASUBTYPE_RGB32))) return 3;
    // The graph may answer S_FALSE and finish the change later: the result
    // is what GetState reports once the change is done.
    auto pause = [&] {
        HRESULT hr = graph.control()->Pause();
        OAFilterState gs = -1;
        HRESULT state_hr = graph.control()->GetState(5000, &gs);
        if (SUCCEEDED(hr) && FAILED(state_hr)) hr = state_hr;
        FILTER_STATE fs = State_Stopped;
        filter->GetState(0, &fs);
        if (SUCCEEDED(hr) && fs != State_Paused) hr = E_FAIL;
        return hr;
    };
    HRESULT hr = pause();
    if (FAILED(hr)) {
        // Set before the slow checks on the notice, so the parent learns of the refusal at once
        // and does not use up its 30 s.
        refused.set();
        OAFilterState gs = -1;
        FILTER_STATE fs = State_Running;
        graph.control()->GetState(1000, &gs);
        filter->GetState(0, &fs);
        if (fs == State_Stopped) stopped.set();
        // The notice is up without blocking this thread, and only once.
        ULONGLONG until = GetTickCount64() + 10000;
        while (notice_windows() == 0 && GetTickCount64() < until) Sleep(50);
        // A second attempt while the first notice is still open. It must be refused again without
        // opening another window; the 500 ms give such a window time to appear before the count is
        // taken.
        graph.control()->Stop();
        HRESULT again = pause();
        Sleep(500);
        if (FAILED(again) && notice_windows() == 1) noticed.set();
        if (!retry.wait(60000)) return 4;
        graph.control()->Stop();
        hr = pause();
        if (FAILED(hr)) return 5;
    }
    up.set();
    if (!down.wait(120000)) return 6;
    graph.control()->Stop();
    return 0;
}

using testkit::Bitness;
// The bitness of applications 1 to 6.
using AppBitness = std::vector<Bitness>;

class DShowAdmission : public ::testing::TestWithParam<AppBitness> {};

TEST_P(DShowAdmission, FiveApplicationsPerCamera) {
    ComScope com;
    const AppBitness& bits = GetParam();
    std::wstring scope = testkit::signal_scope();
    // n counts from 1, as the signal names do, while bits counts from 0. The bitness picks which
    // build of this test program runs the helper.
    auto spawn = [&](int n) {
        return testkit::ChildProcess::spawn_helper("camera_graph", {scope, std::to_wstring(n)},
                                                   testkit::this_program(bits[n - 1]));
    };
    std::vector<testkit::ChildProcess> apps;
    for (int i = 1; i <= 5; ++i) {
        apps.push_back(spawn(i));
        // Each application is admitted before the next one starts, so the sixth is certain to be
        // the one over the limit and not merely the slowest.
        testkit::NamedSignal up(scope, L"up." + std::to_wstring(i));
        ASSERT_TRUE(up.wait(30000)) << testkit::bitness_name(bits[i - 1]) << " application " << i << " not admitted";
    }
    // Five applications, one registry entry each, and the camera's marker.
    EXPECT_EQ(qz::list_live_consumers(0).size(), 5u);
    EXPECT_NE(qz::UniqueHandle(OpenEventW(SYNCHRONIZE, FALSE, L"Local\\QZLAB.QZVCAM.Instance.1.ActiveGraphs.v1")).get(),
              nullptr);
    auto sixth = spawn(6);
    testkit::NamedSignal refused(scope, L"refused.6"), stopped(scope, L"stopped.6"), up6(scope, L"up.6");
    ASSERT_TRUE(refused.wait(30000)) << "the sixth application was not refused: up=" << up6.wait(0)
                                     << " running=" << sixth.running() << " exit=" << sixth.exit_code();
    EXPECT_TRUE(stopped.wait(5000)) << "the sixth application's graph did not stay stopped";
    testkit::NamedSignal noticed(scope, L"noticed.6");
    // Leaves room for the helper's own limits, up to 10 s for the window to appear and 500 ms for
    // a second one.
    EXPECT_TRUE(noticed.wait(20000)) << "no single, non-blocking limit notice";
    EXPECT_FALSE(up6.wait(0));

    testkit::NamedSignal down1(scope, L"down.1");
    down1.set();
    // Waits for the first application to exit before the sixth is told to retry, because the retry
    // is made once and needs the place to be free by then.
    ASSERT_TRUE(apps[0].wait(30000));
    EXPECT_EQ(apps[0].exit_code(), 0u);
    testkit::NamedSignal retry(scope, L"retry.6");
    retry.set();
    EXPECT_TRUE(up6.wait(30000)) << "the sixth application did not get in after one stopped";

    for (int i = 2; i <= 6; ++i) testkit::NamedSignal(scope, L"down." + std::to_wstring(i)).set();
    // Starts at index 1 because the first application has already been waited for; the sixth is
    // not in this list and follows separately.
    for (size_t i = 1; i < apps.size(); ++i) {
        EXPECT_TRUE(apps[i].wait(30000));
        EXPECT_EQ(apps[i].exit_code(), 0u);
    }
    EXPECT_TRUE(sixth.wait(30000));
    EXPECT_EQ(sixth.exit_code(), 0u);
}

// The limit counts 32-bit and 64-bit applications together: a sixth of
// either bitness is refused, and gets in when one of the other leaves.
INSTANTIATE_TEST_SUITE_P(
    Bitnesses, DShowAdmission,
    ::testing::Values(AppBitness(6, Bitness::x64),
                      AppBitness{Bitness::x86, Bitness::x64, Bitness::x86, Bitness::x64, Bitness::x64, Bitness::x86},
                      AppBitness{Bitness::x86, Bitness::x86, Bitness::x64, Bitness::x86, Bitness::x64, Bitness::x64}),
    [](const auto& info) {
        // Joins the bitnesses into a name such as x86_x64_x86_x64_x64_x86. GoogleTest wants these
        // names unique and made of letters, digits and underscores, so a new combination must
        // differ from the others in its order.
        std::string name;
        for (Bitness b : info.param) name += std::string(name.empty() ? "" : "_") + (b == Bitness::x86 ? "x86" : "x64");
        return name;
    });

}  // namespace
