// The COM server through regsvr32, the system device enumerator and the
// exports: registration per the instance settings, idempotence, removal,
// standby frames and pacing through the enumerator's moniker, class objects
// and the unload answer, the version resource; the 32-bit module beside the
// 64-bit one: each registers its own registry view, and 32-bit applications
// list and capture the cameras as 64-bit ones do.
#include "filter/media/media_types.h"
#include "filter/standby/standby_picture.h"
#include "filter/standby/standby_win.h"
#include "filter/tests/camera_dll.h"
#include "filter/tests/camera_programs.h"
#include "filter/tools/capture_graph.h"
#include "testkit/child_process.h"
#include "testkit/wait_until.h"
#include "testkit/x86_programs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

using Microsoft::WRL::ComPtr;
using namespace qz::test;
using testkit::Bitness;

namespace {

// Lies below HKEY_LOCAL_MACHINE. The fixture deletes the whole key after each test, so settings
// kept on the machine that runs the tests are lost.
constexpr wchar_t kSettings[] = L"SOFTWARE\\QZLAB\\QZ RIVU";
// Index i is camera i + 1, and the tests rely on that order for the class key count and for the
// names "QZ RIVU" to "QZ RIVU 4".
const CLSID kCameras[4] = {
    {0xC56548CE, 0xC6DE, 0x4CBB, {0xB0, 0xDB, 0xD6, 0xE1, 0x47, 0x2A, 0xEC, 0xBE}},
    {0xED8E3FFB, 0xF4CB, 0x4266, {0xA5, 0x75, 0x9A, 0xAA, 0x0F, 0x89, 0x21, 0xA0}},
    {0xF357F805, 0x636A, 0x428B, {0x96, 0xCE, 0x38, 0x80, 0x35, 0x52, 0x87, 0xAF}},
    {0xC5286EDA, 0xC951, 0x469C, {0x83, 0x37, 0xA1, 0x20, 0xE6, 0x2F, 0x2E, 0x57}},
};

// The text form with braces has 38 characters and a terminating null, so 40 are enough.
std::wstring guid_text(REFGUID g) {
    wchar_t t[40] = {};
    StringFromGUID2(g, t, 40);
    return t;
}

std::wstring class_key(REFCLSID c) { return L"CLSID\\" + guid_text(c); }
// The entry below the video input category is what makes a camera appear in the system device
// enumerator. A camera can have its class key without this entry; it is then hidden but can still
// be created by its identifier.
std::wstring category_key(REFCLSID c) {
    return L"CLSID\\" + guid_text(CLSID_VideoInputDeviceCategory) + L"\\Instance\\" + guid_text(c);
}

// The class keys of one registry view, and the filter data cache that its
// module writes: HKCR of this 64-bit process, or the 32-bit view through
// its "WOW6432Node\" segment.
struct ClassesView {
    HKEY root;
    std::wstring prefix;
    // The name of a value in the settings key, not below root. Both modules' values are read from
    // the 64-bit view of that key, so the two names must differ.
    const wchar_t* cache;
    // Puts the view's prefix before a path relative to the classes root: for the 32-bit view,
    // "CLSID\{...}" becomes "SOFTWARE\Classes\WOW6432Node\CLSID\{...}" below HKEY_LOCAL_MACHINE.
    std::wstring key(const std::wstring& classes_key) const { return prefix + classes_key; }
};
const ClassesView kView64{HKEY_CLASSES_ROOT, L"", L"RegistrationFilterData64"};
const ClassesView kView32{HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\WOW6432Node\\", L"RegistrationFilterData32"};

// Gives no value when the key or value is absent, is not a string or does not fit in 2048
// characters. A null value name reads the key's default value. RegGetValueW terminates the string
// itself, so the buffer can be used as it is. The buffer must stay longer than the path of more
// than 300 characters that LongModulePathIsWrittenWhole reads back.
std::optional<std::wstring> read_sz(HKEY root, const std::wstring& key, const wchar_t* value) {
    wchar_t buf[2048];
    DWORD size = sizeof buf;
    if (RegGetValueW(root, key.c_str(), value, RRF_RT_REG_SZ, nullptr, buf, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(buf);
}

// An empty result stands for an absent value, another type, more than 65536 bytes or a value of no
// bytes; callers cannot tell these apart. The size goes in as the capacity and comes back as the
// length, to which the buffer is then cut.
std::vector<uint8_t> read_binary(HKEY root, const std::wstring& key, const wchar_t* value, DWORD flags = 0) {
    std::vector<uint8_t> buf(65536);
    DWORD size = DWORD(buf.size());
    if (RegGetValueW(root, key.c_str(), value, RRF_RT_REG_BINARY | flags, nullptr, buf.data(), &size) != ERROR_SUCCESS)
        return {};
    buf.resize(size);
    return buf;
}

// Any failure to open the key counts as absent, a denied access included.
bool key_exists(HKEY root, const std::wstring& key) {
    qz::UniqueRegKey k;
    return RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, k.put()) == ERROR_SUCCESS;
}

// Settings values: absent when not given.
struct Settings {
    // Tests fill this struct by position, so the order count, enabled, visible, countText must
    // stay: {3, {}, 0b101, nullptr} sets a count of 3 and a visible mask of 0b101.
    std::optional<DWORD> count;
    std::optional<DWORD> enabled;
    std::optional<DWORD> visible;
    const wchar_t* countText = nullptr;  // InstanceCount written as REG_SZ
};

// Deletes the key first, so that a value not given is really absent and filter data cached by an
// earlier registration is gone. A failed ASSERT here leaves this helper but not the calling test,
// which goes on with its own checks.
void write_settings(const Settings& s) {
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kSettings);
    qz::UniqueRegKey k;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSettings, 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr,
                              k.put(), nullptr),
              ERROR_SUCCESS);
    auto dword = [&](const wchar_t* name, std::optional<DWORD> v) {
        if (v) RegSetValueExW(k.get(), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&*v), sizeof(DWORD));
    };
    dword(L"InstanceCount", s.count);
    dword(L"EnabledMask", s.enabled);
    dword(L"VisibleMask", s.visible);
    // The size counts the terminating null, as REG_SZ expects: L"3" is written as 4 bytes.
    if (s.countText)
        RegSetValueExW(k.get(), L"InstanceCount", 0, REG_SZ, reinterpret_cast<const BYTE*>(s.countText),
                       DWORD((wcslen(s.countText) + 1) * sizeof(wchar_t)));
}

// Everything registration writes into one view, as comparable text.
std::map<std::wstring, std::wstring> registry_state(const ClassesView& view = kView64) {
    std::map<std::wstring, std::wstring> state;
    // An absent value leaves no entry in the map, so a value that appears or disappears changes
    // the comparison as much as one that changes.
    auto add = [&](const std::wstring& name, const std::optional<std::wstring>& v) {
        if (v) state[name] = *v;
    };
    std::vector<CLSID> all(std::begin(kCameras), std::end(kCameras));
    // The retired classes are included so that a key left or created for them shows up too.
    all.push_back(kRetired1);
    all.push_back(kRetired2);
    const HKEY root = view.root;
    for (const CLSID& c : all) {
        const std::wstring cls = view.key(class_key(c)), entry = view.key(category_key(c));
        // Records the bare key as well, so a class key without any values is still noticed. The
        // map's names leave out the view's prefix.
        if (key_exists(root, cls)) state[class_key(c)] = L"key";
        add(class_key(c) + L"=", read_sz(root, cls, nullptr));
        add(class_key(c) + L"\\InprocServer32=", read_sz(root, cls + L"\\InprocServer32", nullptr));
        add(class_key(c) + L"\\InprocServer32\\ThreadingModel",
            read_sz(root, cls + L"\\InprocServer32", L"ThreadingModel"));
        if (key_exists(root, entry)) {
            add(category_key(c) + L"\\FriendlyName", read_sz(root, entry, L"FriendlyName"));
            auto data = read_binary(root, entry, L"FilterData");
            // Filter data goes in as its length. An entry without any is recorded as "0", so the
            // entry itself still shows.
            state[category_key(c) + L"\\FilterData"] = std::to_wstring(data.size());
        }
    }
    // The settings key is read in the 64-bit view for both modules, unlike the class keys above,
    // which come from the view's own root.
    auto cached = read_binary(HKEY_LOCAL_MACHINE, kSettings, view.cache, RRF_SUBKEY_WOW6464KEY);
    if (!cached.empty()) state[view.cache] = std::to_wstring(cached.size());
    return state;
}

class ComServer : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(com_.hr)); }
    // Runs after a failed assertion too, so one test's registration cannot leak into the next.
    // Both bitnesses are unregistered whether or not the test registered them, and the exit codes
    // are ignored because there may be nothing to remove. Deleting the settings last also removes
    // any filter data cached there.
    void TearDown() override {
        regsvr32(true);
        regsvr32(true, Bitness::x86);
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kSettings);
    }
    // A member, so COM is initialised before SetUp and stays so until after TearDown.
    ComScope com_;
};

// Each case goes through a full cycle: write the settings, plant leftovers, register, compare,
// register again, unregister. The next case therefore starts without registered cameras.
TEST_F(ComServer, RegistersTheVisibleCamerasOfTheSettings) {
    struct Case {
        const char* what;
        Settings settings;
        std::vector<std::wstring> listed;
        // Differs from the size of listed when a camera is hidden: with count 3 and mask 0b101,
        // cameras 1 to 3 have class keys but just 1 and 3 are listed.
        int classKeys;  // cameras 1..n have class keys
    };
    // An absent count, 0 and a count of the wrong type all fall back to one camera, and 7 is held
    // to the four that exist. Bit i of the visible mask is camera i + 1, so 0b10 lists camera 2
    // alone.
    const Case cases[] = {
        {"no settings", {}, {L"QZ RIVU"}, 1},
        {"count 0", {0, {}, {}, nullptr}, {L"QZ RIVU"}, 1},
        {"count not a DWORD", {{}, {}, {}, L"3"}, {L"QZ RIVU"}, 1},
        {"count 7", {7, {}, {}, nullptr}, {L"QZ RIVU", L"QZ RIVU 2", L"QZ RIVU 3", L"QZ RIVU 4"}, 4},
        {"count 3, visible 0b101", {3, {}, 0b101, nullptr}, {L"QZ RIVU", L"QZ RIVU 3"}, 3},
        {"count 2, camera 1 hidden", {2, {}, 0b10, nullptr}, {L"QZ RIVU 2"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_settings(c.settings);
        // Leftovers that every registration removes.
        qz::UniqueRegKey k;
        RegCreateKeyExW(HKEY_CLASSES_ROOT, class_key(kRetired1).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, k.put(),
                        nullptr);
        // Camera 4's planted key must be gone after registering with a count below 4. The loop
        // over classKeys notices it otherwise; with count 7 the key is expected.
        RegCreateKeyExW(HKEY_CLASSES_ROOT, class_key(kCameras[3]).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, k.put(),
                        nullptr);

        ASSERT_EQ(regsvr32(), 0u);
        EXPECT_EQ(qz::capture::listed_video_device_names(), c.listed);
        for (int i = 0; i < 4; ++i) {
            bool has = key_exists(HKEY_CLASSES_ROOT, class_key(kCameras[i]));
            EXPECT_EQ(has, i < c.classKeys) << "class key of camera " << i + 1;
            if (!has) continue;
            // The registered path must equal the path the tests load the module from, as text and
            // not just as the same file.
            EXPECT_EQ(read_sz(HKEY_CLASSES_ROOT, class_key(kCameras[i]) + L"\\InprocServer32", nullptr).value_or(L""),
                      CameraDll::path());
            EXPECT_EQ(read_sz(HKEY_CLASSES_ROOT, class_key(kCameras[i]) + L"\\InprocServer32", L"ThreadingModel"),
                      std::optional<std::wstring>(L"Both"));
        }
        EXPECT_FALSE(key_exists(HKEY_CLASSES_ROOT, class_key(kRetired1)));
        // Camera 1's filter data is cached whatever its visibility.
        auto cached = read_binary(HKEY_LOCAL_MACHINE, kSettings, L"RegistrationFilterData64", RRF_SUBKEY_WOW6464KEY);
        EXPECT_FALSE(cached.empty());
        bool camera1_listed = key_exists(HKEY_CLASSES_ROOT, category_key(kCameras[0]));
        // Camera 1, when visible, comes first in the list. Each case expects at least one name, so
        // front() is valid.
        EXPECT_EQ(camera1_listed, c.listed.front() == L"QZ RIVU");
        if (camera1_listed) {
            EXPECT_EQ(cached, read_binary(HKEY_CLASSES_ROOT, category_key(kCameras[0]), L"FilterData"));
        }

        // Takes a snapshot after the first registration; the second one must find its own results
        // in place and leave the same state.
        auto first = registry_state();
        ASSERT_EQ(regsvr32(), 0u);
        EXPECT_EQ(registry_state(), first) << "registering twice changed the registry";

        ASSERT_EQ(regsvr32(true), 0u);
        EXPECT_TRUE(qz::capture::listed_video_device_names().empty());
        // Goes over all four cameras, not just those of this case, so keys of hidden cameras and
        // the planted one are covered as well.
        for (const CLSID& cam : kCameras) {
            EXPECT_FALSE(key_exists(HKEY_CLASSES_ROOT, class_key(cam)));
            EXPECT_FALSE(key_exists(HKEY_CLASSES_ROOT, category_key(cam)));
        }
    }
}

TEST_F(ComServer, FailedRegistrationLeavesNoCameraListed) {
    // "SOFTWARE\QZLAB" as a volatile key: the settings key cannot be created
    // below it, so caching camera 1's filter data fails after the filter
    // mapper has written the category entry.
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\QZLAB");
    qz::UniqueRegKey k;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\QZLAB", 0, nullptr, REG_OPTION_VOLATILE,
                              KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, k.put(), nullptr),
              ERROR_SUCCESS);
    // Closes the handle but not the key: a volatile key stays until it is deleted or its hive is
    // unloaded.
    k.reset();
    qz::UniqueRegKey probe;
    // Tries what the module will have to do. Windows refuses a non-volatile key below a volatile
    // one; where the registry accepts it, registration would not fail and the test would prove
    // nothing, so it is skipped.
    LSTATUS s = RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSettings, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, probe.put(), nullptr);
    if (s == ERROR_SUCCESS) {
        probe.reset();
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\QZLAB");
        GTEST_SKIP() << "this registry lets a non-volatile key live below a volatile one";
    }
    // After the failure the earlier steps must have been undone: no device listed, and neither
    // class key nor category entry left for any camera.
    EXPECT_NE(regsvr32(), 0u) << "registration reported success";
    EXPECT_TRUE(qz::capture::listed_video_device_names().empty());
    for (const CLSID& cam : kCameras) {
        EXPECT_FALSE(key_exists(HKEY_CLASSES_ROOT, class_key(cam)));
        EXPECT_FALSE(key_exists(HKEY_CLASSES_ROOT, category_key(cam)));
    }
    // TearDown deletes just the settings key below this one, so the volatile parent has to be
    // removed here. The skip path above does the same.
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\QZLAB");
}

TEST_F(ComServer, LongModulePathIsWrittenWhole) {
    // A copy of the module in a folder whose path exceeds 260 characters.
    std::wstring dir = testkit::executable_dir() + L"long";
    CreateDirectoryW(dir.c_str(), nullptr);
    // Each round adds a backslash and 40 characters, so the folder ends with at least 300. The
    // module's name and its backslash add 26 more, which puts the copy's path at 326 or above.
    while (dir.size() < 300) {
        dir += L"\\" + std::wstring(40, L'd');
        CreateDirectoryW(dir.c_str(), nullptr);
    }
    std::wstring copy = dir + L"\\QZLABObsRGBVirtualCam.dll";
    ASSERT_TRUE(CopyFileW(CameraDll::path().c_str(), copy.c_str(), FALSE));
    write_settings({});
    {
        // The copy is loaded and registers itself in this process, because the regsvr32 helper
        // works on the module at its usual place. A module that cut its own path at 260 characters
        // would write something other than the copy's path.
        qz::UniqueModule m(LoadLibraryW(copy.c_str()));
        ASSERT_TRUE(m);
        auto reg = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
            reinterpret_cast<void*>(GetProcAddress(m.get(), "DllRegisterServer")));
        auto unreg = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
            reinterpret_cast<void*>(GetProcAddress(m.get(), "DllUnregisterServer")));
        ASSERT_TRUE(reg && unreg);
        EXPECT_EQ(reg(), S_OK);
        EXPECT_EQ(read_sz(HKEY_CLASSES_ROOT, class_key(kCameras[0]) + L"\\InprocServer32", nullptr).value_or(L""),
                  copy);
        // The same copy unregisters itself before the block ends. The block also drops the module,
        // since Windows does not delete a DLL file that is still loaded.
        EXPECT_EQ(unreg(), S_OK);
    }
    DeleteFileW(copy.c_str());
    // Removes the deepest folder first, because RemoveDirectoryW takes empty folders only, then
    // cuts the path at its last backslash. After "long" is removed, the rest is shorter than
    // executable_dir(), which ends in a backslash, and the loop stops before that folder is
    // touched.
    for (std::wstring d = dir; d.size() > testkit::executable_dir().size(); d.resize(d.find_last_of(L'\\')))
        RemoveDirectoryW(d.c_str());
}

TEST_F(ComServer, CaptureToolListsAndCaptures) {
    write_settings({});
    ASSERT_EQ(regsvr32(), 0u);
    EXPECT_EQ(listed_by(Bitness::x64), std::vector<std::string>{"QZ RIVU"});

    std::wstring png = testkit::executable_dir() + L"capture_tool_test.png";
    // Removes a picture left by an earlier run, so the size check below can succeed only with a
    // file written by this one.
    DeleteFileW(png.c_str());
    ToolRun cap = run_capture_tool(Bitness::x64,
                                   {L"--device", L"QZ RIVU", L"--seconds", L"1", L"--format", L"YUY2", L"--png", png});
    EXPECT_EQ(cap.exitCode, 0u) << cap.out;
    EXPECT_NE(cap.out.find("measured"), std::string::npos) << cap.out;
    WIN32_FILE_ATTRIBUTE_DATA attr{};
    ASSERT_TRUE(GetFileAttributesExW(png.c_str(), GetFileExInfoStandard, &attr));
    EXPECT_GT(attr.nFileSizeLow, 1000u);
    DeleteFileW(png.c_str());

    // The tool reports a device that is not found with its own exit code, 3.
    EXPECT_EQ(run_capture_tool(Bitness::x64, {L"--device", L"No Such Camera"}).exitCode, 3u);
}

TEST_F(ComServer, ClassObjectsAggregationAndUnload) {
    write_settings({1, {}, {}, nullptr});
    CameraDll dll;
    ASSERT_TRUE(dll.loaded());
    // Starts as a non-null value so that a null afterwards proves the refused call cleared its
    // output.
    void* p = reinterpret_cast<void*>(1);
    for (const CLSID* retired : {&kRetired1, &kRetired2}) {
        EXPECT_EQ(dll.get_class_object(*retired, IID_IClassFactory, &p), CLASS_E_CLASSNOTAVAILABLE);
        EXPECT_EQ(p, nullptr);
    }
    EXPECT_EQ(dll.get_class_object(kCamera1, IID_IClassFactory, nullptr), E_POINTER);
    EXPECT_EQ(dll.get_class_object(kCamera1, IID_IBaseFilter, &p), E_NOINTERFACE);
    // Camera 4 can be created although the count is 1.
    ComPtr<IClassFactory> factory;
    // The settings limit what gets registered, not what the module can create, so a direct request
    // for camera 4 succeeds with a count of 1.
    ASSERT_EQ(dll.get_class_object(kCamera4, IID_IClassFactory, &factory), S_OK);
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IBaseFilter, &filter), S_OK);
    // The filter has joined no graph, so the pGraph member comes back null and there is no
    // reference to release.
    FILTER_INFO info{};
    filter->QueryFilterInfo(&info);
    EXPECT_STREQ(info.achName, L"QZ RIVU 4");
    filter.Reset();

    struct Outer : IUnknown {
        STDMETHODIMP QueryInterface(REFIID, void** ppv) override {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        STDMETHODIMP_(ULONG) AddRef() override { return 2; }
        STDMETHODIMP_(ULONG) Release() override { return 1; }
    } outer;
    p = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->CreateInstance(&outer, IID_IUnknown, &p), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(p, nullptr);
    // The factory is asked for an interface the filter does not have. A filter built for this call
    // has to be destroyed again, which the unload answer below checks.
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IPin, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    // Drops the test's last interface pointer into the module, so an answer of S_FALSE could come
    // only from an object that a refused creation left behind.
    factory.Reset();
    EXPECT_EQ(dll.can_unload_now(), S_OK) << "no filter object may be left by the refused creations";

    // Through the enumerator's moniker: S_FALSE while a graph holds the
    // camera, S_OK once it is released.
    ASSERT_EQ(regsvr32(), 0u);
    // The registered path is the one dll was loaded from, so COM binds to the same module instance
    // and dll.can_unload_now() sees the objects created through the moniker.
    auto devices = qz::capture::list_video_devices();
    ASSERT_EQ(devices.size(), 1u);
    {
        ComPtr<IBaseFilter> camera;
        ASSERT_EQ(devices[0].moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, &camera), S_OK);
        qz::capture::CaptureGraph graph;
        ASSERT_EQ(graph.build(camera.Get(), MEDIASUBTYPE_RGB32), S_OK);
        // From here on the graph alone keeps the camera alive, so S_FALSE shows that the graph's
        // reference counts.
        camera.Reset();
        graph.control()->Run();
        EXPECT_EQ(dll.can_unload_now(), S_FALSE);
        graph.release();
    }
    // Releases the monikers as well before the final question.
    devices.clear();
    EXPECT_EQ(dll.can_unload_now(), S_OK);
}

TEST_F(ComServer, VersionResource) {
    std::wstring path = CameraDll::path();
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
    ASSERT_GT(size, 0u);
    std::vector<uint8_t> data(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, data.data()));
    wchar_t* text = nullptr;
    UINT len = 0;
    ASSERT_TRUE(VerQueryValueW(data.data(), L"\\StringFileInfo\\040904B0\\ProductVersion",
                               reinterpret_cast<void**>(&text), &len));
    // The version is expected three times: as this text, and as the packed numbers below. A new
    // version has to change all of them together.
    EXPECT_STREQ(text, L"1.2.9");
    VS_FIXEDFILEINFO* fixed = nullptr;
    ASSERT_TRUE(VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &len));
    // The fixed block packs two 16-bit parts into each DWORD: major 1 and minor 2 give 0x00010002,
    // then 9 and 0 give 0x00090000.
    EXPECT_EQ(fixed->dwProductVersionMS, DWORD(1 << 16 | 2));
    EXPECT_EQ(fixed->dwProductVersionLS, DWORD(9 << 16));
}

struct Format {
    const char* name;
    GUID subtype;
    qz::SubtypeCode code;
};
// Each row pairs the DirectShow subtype the graph connects with and the module's own code for
// drawing the expected picture. The two must mean the same format, or the byte comparisons fail.
const Format kFormats[] = {{"RGB32", MEDIASUBTYPE_RGB32, qz::SubtypeCode::RGB32},
                           {"ARGB32", MEDIASUBTYPE_ARGB32, qz::SubtypeCode::ARGB32},
                           {"NV12", MEDIASUBTYPE_NV12, qz::SubtypeCode::NV12},
                           {"YUY2", MEDIASUBTYPE_YUY2, qz::SubtypeCode::YUY2}};

bool wait_for_samples(const qz::capture::CaptureGraph& g, size_t n, DWORD ms) {
    return testkit::wait_until([&] { return g.samples().size() >= n; }, ms, 5);
}

TEST_F(ComServer, MonikerGraphReceivesPacedStandbyFrames) {
    write_settings({});
    ASSERT_EQ(regsvr32(), 0u);
    auto devices = qz::capture::list_video_devices();
    ASSERT_EQ(devices.size(), 1u);
    ASSERT_EQ(devices[0].name, L"QZ RIVU");
    LARGE_INTEGER freq;
    QueryPerformanceFrequency(&freq);

    for (int fps : {30, 60}) {
        // Frame time in units of 100 ns, rounded down: 333333 at 30 fps and 166666 at 60. The
        // timestamps below are compared against this rounded value.
        const int64_t avg = 10000000 / fps;
        for (const Format& f : kFormats) {
            SCOPED_TRACE(std::string(f.name) + " @ " + std::to_string(fps));
            ComPtr<IBaseFilter> camera;
            ASSERT_EQ(devices[0].moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, &camera), S_OK);
            qz::capture::CaptureGraph graph;
            ASSERT_EQ(graph.build(camera.Get(), f.subtype, 1280, 720, avg), S_OK);
            {
                const auto* v = reinterpret_cast<const VIDEOINFOHEADER*>(graph.connection_type().pbFormat);
                // Stops the test before a missing format block is read through.
                ASSERT_TRUE(v);
                EXPECT_EQ(v->AvgTimePerFrame, avg);
                EXPECT_EQ(v->bmiHeader.biWidth, 1280);
                EXPECT_EQ(v->bmiHeader.biHeight, 720);
            }
            camera.Reset();
            ASSERT_TRUE(SUCCEEDED(graph.control()->Run()));
            // Pacing over two seconds after the start-up.
            ASSERT_TRUE(wait_for_samples(graph, 6, 5000));
            Sleep(2000);
            // Works on one copy, since the graph is still running and more samples keep arriving.
            auto samples = graph.samples();
            ASSERT_GE(samples.size(), 10u);
            for (size_t i = 0; i < samples.size(); ++i) {
                // Stream times must start at 0 and advance by exactly one frame time without gaps:
                // sample 30 at 30 fps starts at 9999990. They are checked apart from the real
                // arrival times, which may vary a little.
                EXPECT_EQ(samples[i].start, int64_t(i) * avg) << "sample " << i;
                EXPECT_EQ(samples[i].stop - samples[i].start, avg) << "sample " << i;
            }
            // Counts from the sixth sample so that the start-up does not distort the rate. The
            // check for at least 10 samples keeps this index valid and leaves four or more
            // intervals.
            const auto& a = samples[5];
            const auto& b = samples.back();
            double seconds = double(b.arrivalQpc - a.arrivalQpc) / double(freq.QuadPart);
            // Counts intervals, not samples: 66 samples give 60 intervals between index 5 and
            // index 65, and 60 over 2 s is 30 frames/s.
            double rate = double(samples.size() - 1 - 5) / seconds;
            std::printf("pacing %s 1280x720 @ %d: %.2f frames/s over %.2f s (%+.2f %%)\n", f.name, fps, rate, seconds,
                        (rate / fps - 1) * 100);
            // Allows 5 percent either way: 28.5 to 31.5 at 30 fps, 57 to 63 at 60.
            EXPECT_NEAR(rate, fps, fps * 0.05);

            // The bytes are the standby picture of that format and size.
            qz::StandbyPicture standby(qz::standby_services(nullptr));
            std::vector<uint8_t> expected(samples.back().bytes);
            qz::fill_standby_frame(standby, f.code, expected.data(), 1280, 720);
            auto frame = graph.last_frame();
            ASSERT_EQ(frame.size(), expected.size());
            // Compares inside EXPECT_TRUE so that a mismatch does not make the test framework
            // print both frames, which are 3686400 bytes each for RGB32.
            EXPECT_TRUE(frame == expected) << "frame differs from the standby picture";
            graph.release();
        }
    }
}

// ---- the 32-bit module beside the 64-bit one ----

TEST_F(ComServer, EachBitnessRegistersItsOwnRegistryView) {
    // Two cameras, so that the names and entries beyond the first are compared in both views as
    // well. The order of steps matters: the 64-bit module registers alone first, which gives the
    // snapshot the later steps are compared with.
    write_settings({2, {}, {}, nullptr});
    const std::vector<std::string> both{"QZ RIVU", "QZ RIVU 2"};
    ASSERT_EQ(regsvr32(false, Bitness::x64), 0u);
    const auto view64 = registry_state(kView64);
    EXPECT_TRUE(registry_state(kView32).empty()) << "the 64-bit module wrote into the 32-bit view";
    EXPECT_EQ(listed_by(Bitness::x64), both);
    EXPECT_TRUE(listed_by(Bitness::x86).empty()) << "a 32-bit application lists the 64-bit module's cameras";

    ASSERT_EQ(regsvr32(false, Bitness::x86), 0u);
    // Compares with the snapshot taken before the 32-bit module ran; the 64-bit cameras must keep
    // pointing at the 64-bit file.
    EXPECT_EQ(registry_state(kView64), view64) << "the 32-bit module changed the 64-bit view";
    const std::wstring dll32 = testkit::program_path(Bitness::x86, L"QZLABObsRGBVirtualCam.dll");
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE("camera " + std::to_string(i + 1));
        // This 64-bit process reaches the 32-bit keys by spelling out their path, so no registry
        // view flag is needed when reading them.
        const std::wstring cls = kView32.key(class_key(kCameras[i])), entry = kView32.key(category_key(kCameras[i]));
        EXPECT_EQ(read_sz(HKEY_LOCAL_MACHINE, cls + L"\\InprocServer32", nullptr), std::optional<std::wstring>(dll32));
        EXPECT_EQ(read_sz(HKEY_LOCAL_MACHINE, cls + L"\\InprocServer32", L"ThreadingModel"),
                  std::optional<std::wstring>(L"Both"));
        EXPECT_EQ(read_sz(HKEY_LOCAL_MACHINE, entry, L"FriendlyName"),
                  std::optional<std::wstring>(i == 0 ? L"QZ RIVU" : L"QZ RIVU 2"));
    }
    // The 32-bit view's filter data of camera 1, cached for the administration.
    const auto cached = read_binary(HKEY_LOCAL_MACHINE, kSettings, L"RegistrationFilterData32", RRF_SUBKEY_WOW6464KEY);
    EXPECT_FALSE(cached.empty());
    // The cached copy must equal the data in the 32-bit category entry, not the data of the 64-bit
    // one.
    EXPECT_EQ(cached, read_binary(HKEY_LOCAL_MACHINE, kView32.key(category_key(kCameras[0])), L"FilterData"));
    EXPECT_EQ(listed_by(Bitness::x86), both);
    EXPECT_EQ(listed_by(Bitness::x64), both);

    // Unregisters the 32-bit module while the 64-bit one stays registered, the case where removing
    // too much would show.
    ASSERT_EQ(regsvr32(true, Bitness::x86), 0u);
    EXPECT_EQ(registry_state(kView64), view64) << "unregistering the 32-bit module changed the 64-bit view";
    for (const CLSID& cam : kCameras) {
        EXPECT_FALSE(key_exists(HKEY_LOCAL_MACHINE, kView32.key(class_key(cam))));
        EXPECT_FALSE(key_exists(HKEY_LOCAL_MACHINE, kView32.key(category_key(cam))));
    }
    EXPECT_TRUE(listed_by(Bitness::x86).empty());
    EXPECT_EQ(listed_by(Bitness::x64), both);
}

// "measured <rate> frames/s" of a capture tool's report, or -1.
double measured_rate(const std::string& out) {
    const size_t at = out.find("measured ");
    double rate = -1;
    // A report without the word or without a number after it gives -1, which lies far outside the
    // rate limits and so fails the caller's check. The position is tested first, because it may
    // not be added to the pointer when nothing was found.
    if (at == std::string::npos || std::sscanf(out.c_str() + at, "measured %lf", &rate) != 1) return -1;
    return rate;
}

// A file that cannot be opened reads as empty, so the caller's comparison with the expected
// picture fails and reports 0 bytes.
std::vector<uint8_t> read_file(const std::wstring& path) {
    std::vector<uint8_t> bytes;
    FILE* f = _wfopen(path.c_str(), L"rb");
    if (!f) return bytes;
    uint8_t buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
    return bytes;
}

TEST_F(ComServer, ThirtyTwoBitApplicationCapturesTheSameStandbyPicture) {
    write_settings({});
    ASSERT_EQ(regsvr32(false, Bitness::x64), 0u);
    ASSERT_EQ(regsvr32(false, Bitness::x86), 0u);
    qz::StandbyPicture standby(qz::standby_services(nullptr));
    for (const Format& f : kFormats) {
        SCOPED_TRACE(f.name);
        // The size comes from the format and not from what a tool delivered, so a capture of the
        // wrong length fails: NV12 needs 1280 * 720 * 3 / 2 = 1382400 bytes.
        std::vector<uint8_t> expected(qz::frame_bytes(f.code, 1280, 720));
        qz::fill_standby_frame(standby, f.code, expected.data(), 1280, 720);
        // Both applications at once, through their own device enumerators.
        const std::wstring format(f.name, f.name + std::strlen(f.name));
        const Bitness sides[] = {Bitness::x64, Bitness::x86};
        // raw, tools and frames run parallel to sides: index 0 is the 64-bit application and index
        // 1 the 32-bit one.
        std::vector<std::wstring> raw;
        std::vector<testkit::ChildProcess> tools;
        for (Bitness b : sides) {
            // The name carries format and bitness, for example standby_NV12_x86.raw, because both
            // tools write at the same time and must not share a file.
            raw.push_back(testkit::executable_dir() + L"standby_" + format +
                          (b == Bitness::x86 ? L"_x86.raw" : L"_x64.raw"));
            // A file left by an earlier run must not pass for this capture.
            DeleteFileW(raw.back().c_str());
            tools.push_back(start_capture_tool(b, {L"--device", L"QZ RIVU", L"--seconds", L"2", L"--format", format,
                                                   L"--size", L"1280x720", L"--fps", L"30", L"--raw", raw.back()}));
        }
        std::vector<std::vector<uint8_t>> frames;
        for (size_t k = 0; k < tools.size(); ++k) {
            SCOPED_TRACE(testkit::bitness_name(sides[k]));
            // Waits start after both tools have been launched, so the captures overlap. The second
            // tool runs on while the first is awaited.
            ToolRun r = finish(tools[k]);
            EXPECT_EQ(r.exitCode, 0u) << r.out;
            // The tolerance of 1.5 is 5 percent of 30, the same share as in the pacing test.
            EXPECT_NEAR(measured_rate(r.out), 30.0, 1.5) << r.out;
            std::printf("standby %s 1280x720 @ 30, %s application: %.2f frames/s\n", f.name,
                        testkit::bitness_name(sides[k]), measured_rate(r.out));
            frames.push_back(read_file(raw[k]));
            DeleteFileW(raw[k].c_str());
            EXPECT_TRUE(frames.back() == expected) << "not the standby picture (" << frames.back().size() << " bytes)";
        }
        // Both entries exist here, because the loop above uses no check that would leave the test
        // early.
        EXPECT_TRUE(frames[0] == frames[1]) << "the 32-bit and 64-bit applications received different bytes";
    }
}

}  // namespace
