// Facts of the Wine platform that the project's code relies on, or works
// around.
#include "testkit/child_process.h"
#include "testkit/helper_registry.h"
#include "testkit/named_signal.h"
#include "testkit/thread_cpu.h"
#include "channel/win32/win_handle.h"

#include <windows.h>
#include <d3d11.h>
#include <d3dcommon.h>
#include <dshow.h>
#include <dxgi1_2.h>
#include <propidl.h>
#include <wincodec.h>
#include <aclapi.h>
#include <sddl.h>
#include <shellapi.h>
#include <commctrl.h>
#include <winhttp.h>
#include <wrl/client.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

// The test and its helper process run from one binary, so both sides take the mutex name from this
// constant.
const wchar_t kMutexName[] = L"Local\\QZTest.Platform.AbandonedMutex";

}  // namespace

QZ_TEST_HELPER(hold_mutex_and_wait) {
    HANDLE m = CreateMutexW(nullptr, FALSE, kMutexName);
    // Anything but a plain acquisition ends the helper with 1, an abandoned mutex included, so
    // "held" is signalled only after this process really owns the mutex.
    if (!m || WaitForSingleObject(m, 5000) != WAIT_OBJECT_0) return 1;
    testkit::NamedSignal ready(args.at(0), L"held");
    ready.set();
    Sleep(INFINITE);  // killed by the test while it owns the mutex
    return 0;
}

// Walks one mutex through three states: owned by a live process, abandoned by a killed one, and
// normal again. The helper's signal orders the start, so the first wait below cannot run before
// the helper owns the mutex.
TEST(WinePlatform, MutexOfKilledProcessIsAbandoned) {
    auto scope = testkit::signal_scope();
    testkit::NamedSignal held(scope, L"held");
    auto child = testkit::ChildProcess::spawn_helper("hold_mutex_and_wait", {scope});
    ASSERT_TRUE(held.wait(20000));

    // Opened while the helper is alive, because a named object disappears with its last handle.
    // Without this handle the kill would destroy the mutex and leave nothing to report as
    // abandoned.
    qz::UniqueHandle m(OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, kMutexName));
    ASSERT_NE(m.get(), nullptr);
    // A timeout proves that the helper owns the mutex; a successful wait here would make the rest
    // of the test meaningless.
    EXPECT_EQ(WaitForSingleObject(m.get(), 50), static_cast<DWORD>(WAIT_TIMEOUT));
    child.kill();
    EXPECT_EQ(WaitForSingleObject(m.get(), 2000), static_cast<DWORD>(WAIT_ABANDONED));
    // WAIT_ABANDONED also grants ownership. Without this release the next wait would succeed
    // merely because a thread may acquire its own mutex again, and would prove nothing.
    ReleaseMutex(m.get());
    // Abandonment is reported once; the next owner sees a normal mutex.
    EXPECT_EQ(WaitForSingleObject(m.get(), 0), static_cast<DWORD>(WAIT_OBJECT_0));
    ReleaseMutex(m.get());
}

// args: scope. Burns CPU on a second thread until killed.
QZ_TEST_HELPER(spin_on_a_thread) {
    std::atomic<bool> stop{false};
    // The main thread only sleeps, so the process's CPU use shows up just in a measurement that
    // covers this second thread.
    std::thread spinner([&] {
        // volatile makes each increment a real memory access, so the loop keeps its work when
        // optimised.
        volatile uint64_t x = 0;
        while (!stop.load()) x = x + 1;
    });
    testkit::NamedSignal(args.at(0), L"spinning").set();
    Sleep(INFINITE);  // killed by the test
    stop = true;
    spinner.join();
    return 0;
}

// The read-back cost benchmark measures other processes by their threads:
// their thread times (found through a thread snapshot) carry the CPU they
// use, whatever the process times of another process say here.
TEST(WinePlatform, ThreadTimesOfAnotherProcessCarryItsCpu) {
    auto scope = testkit::signal_scope();
    auto child = testkit::ChildProcess::spawn_helper("spin_on_a_thread", {scope});
    ASSERT_TRUE(testkit::NamedSignal(scope, L"spinning").wait(20000));
    auto threads_ms = [&] { return testkit::process_cpu_ms(child.pid()); };
    // The figure is cumulative, so what the helper used while starting up is subtracted and only
    // the one-second window counts.
    const double before = threads_ms();
    Sleep(1000);
    const double used = threads_ms() - before;
    std::printf("[ figure ] a spinning thread of another process: %.0f ms of CPU in 1 s\n", used);
    // A spinner that is scheduled all the time would use about 1000 ms in the window; asking for
    // 300 leaves room for a loaded machine.
    EXPECT_GT(used, 300.0);
    child.kill();
}

TEST(WinePlatform, NamedObjectsWithSddlInLocalAndGlobal) {
    struct Case {
        const wchar_t* name;
        const wchar_t* sddl;
        bool mutex;
    } cases[] = {
        {L"Global\\QZTest.Platform.Gate", L"D:P(A;;GA;;;SY)(A;;GA;;;BA)(A;;0x100001;;;AU)", true},
        {L"Global\\QZTest.Platform.Marker", L"D:P(A;;GA;;;SY)(A;;GA;;;BA)(A;;0x100000;;;AU)", false},
        {L"Local\\QZTest.Platform.Marker", L"D:P(A;;GA;;;SY)(A;;GA;;;BA)(A;;0x100000;;;AU)", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "object " << std::string(c.name, c.name + wcslen(c.name)));
        PSECURITY_DESCRIPTOR sd = nullptr;
        ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(c.sddl, SDDL_REVISION_1, &sd, nullptr));
        SECURITY_ATTRIBUTES sa{sizeof(sa), sd, FALSE};
        HANDLE created =
            c.mutex ? CreateMutexExW(&sa, c.name, 0, SYNCHRONIZE | MUTEX_MODIFY_STATE)
                    : CreateEventExW(&sa, c.name, CREATE_EVENT_MANUAL_RESET | CREATE_EVENT_INITIAL_SET, SYNCHRONIZE);
        LocalFree(sd);
        qz::UniqueHandle owner(created);
        ASSERT_NE(owner.get(), nullptr) << GetLastError();
        qz::UniqueHandle opened(c.mutex ? OpenMutexW(SYNCHRONIZE, FALSE, c.name)
                                        : OpenEventW(SYNCHRONIZE, FALSE, c.name));
        EXPECT_NE(opened.get(), nullptr);
    }
    // An absent name is reported as ERROR_FILE_NOT_FOUND, the one error that
    // means "absent" in existence tests.
    SetLastError(0);
    EXPECT_EQ(OpenEventW(SYNCHRONIZE, FALSE, L"Local\\QZTest.Platform.NoSuchEvent"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(WinePlatform, HklmDwordIn64BitView) {
    const wchar_t* key = L"SOFTWARE\\QZTest\\Platform";
    HKEY k = nullptr;
    ASSERT_EQ(
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &k, nullptr),
        ERROR_SUCCESS);
    DWORD value = 0xA5u;
    EXPECT_EQ(RegSetValueExW(k, L"Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value)),
              ERROR_SUCCESS);
    RegCloseKey(k);

    DWORD read = 0, size = sizeof(read);
    EXPECT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, key, L"Count", RRF_RT_REG_DWORD | RRF_SUBKEY_WOW6464KEY, nullptr, &read,
                           &size),
              ERROR_SUCCESS);
    EXPECT_EQ(read, value);
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, key, KEY_WOW64_64KEY, 0);
}

// What a 32-bit process writes below HKCR\CLSID (the 32-bit camera
// filter's registration) is the 32-bit view's: it lands below
// "SOFTWARE\Classes\WOW6432Node" and the 64-bit HKCR does not see it. The
// 32-bit programs (regsvr32 among them) are in SysWOW64.
TEST(WinePlatform, ThirtyTwoBitViewOfTheClassesIsApart) {
    const wchar_t* key = L"SOFTWARE\\Classes\\CLSID\\{3F2E7A10-5C1B-4D2E-9A77-0B1C2D3E4F50}";
    HKEY k = nullptr;
    ASSERT_EQ(
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr, &k, nullptr),
        ERROR_SUCCESS);
    RegCloseKey(k);
    k = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                            L"SOFTWARE\\Classes\\WOW6432Node\\CLSID\\{3F2E7A10-5C1B-4D2E-9A77-0B1C2D3E4F50}", 0,
                            KEY_READ, &k),
              ERROR_SUCCESS);
    if (k) RegCloseKey(k);
    k = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"CLSID\\{3F2E7A10-5C1B-4D2E-9A77-0B1C2D3E4F50}", 0, KEY_READ, &k),
              ERROR_FILE_NOT_FOUND);
    if (k) RegCloseKey(k);
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, key, KEY_WOW64_32KEY, 0);
    EXPECT_NE(GetFileAttributesW(L"C:\\windows\\syswow64\\regsvr32.exe"), INVALID_FILE_ATTRIBUTES);
}

// Checks that the device enumerator can be created and asked for cameras. The inner block exists
// for its closing brace: the COM pointers must release their objects before CoUninitialize runs.
TEST(WinePlatform, SystemDeviceEnumeratorAnswersForVideoInput) {
    // SUCCEEDED also accepts S_FALSE, the answer when COM is already initialised on this thread;
    // that call too has to be balanced by CoUninitialize.
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    {
        Microsoft::WRL::ComPtr<ICreateDevEnum> devenum;
        ASSERT_EQ(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                   reinterpret_cast<void**>(devenum.GetAddressOf())),
                  S_OK);
        Microsoft::WRL::ComPtr<IEnumMoniker> monikers;
        HRESULT hr = devenum->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, monikers.GetAddressOf(), 0);
        // S_FALSE: the category is empty on a machine without cameras.
        EXPECT_TRUE(hr == S_OK || hr == S_FALSE) << std::hex << hr;
    }
    CoUninitialize();
}

TEST(WinePlatform, D3D11DeviceButNoSharedTextures) {
    Microsoft::WRL::ComPtr<ID3D11Device> device;
    Microsoft::WRL::ComPtr<ID3D11DeviceContext> context;
    D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0};
    D3D_FEATURE_LEVEL got{};
    HRESULT hr = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT, levels,
                                   2, D3D11_SDK_VERSION, device.GetAddressOf(), &got, context.GetAddressOf());
    ASSERT_EQ(hr, S_OK) << std::hex << hr;
    EXPECT_GE(got, D3D_FEATURE_LEVEL_11_0);

    CD3D11_TEXTURE2D_DESC desc(DXGI_FORMAT_B8G8R8A8_UNORM, 64, 64, 1, 1,
                               D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET);

    // Legacy shared handle: not implemented.
    desc.MiscFlags = D3D11_RESOURCE_MISC_SHARED;
    Microsoft::WRL::ComPtr<ID3D11Texture2D> shared;
    ASSERT_EQ(device->CreateTexture2D(&desc, nullptr, shared.GetAddressOf()), S_OK);
    Microsoft::WRL::ComPtr<IDXGIResource> resource;
    ASSERT_EQ(shared->QueryInterface(__uuidof(IDXGIResource), reinterpret_cast<void**>(resource.GetAddressOf())), S_OK);
    HANDLE handle = nullptr;
    EXPECT_EQ(resource->GetSharedHandle(&handle), E_NOTIMPL);

    // Keyed-mutex textures: no IDXGIKeyedMutex.
    desc.MiscFlags = D3D11_RESOURCE_MISC_SHARED_KEYEDMUTEX;
    Microsoft::WRL::ComPtr<ID3D11Texture2D> keyed;
    hr = device->CreateTexture2D(&desc, nullptr, keyed.GetAddressOf());
    if (SUCCEEDED(hr)) {
        Microsoft::WRL::ComPtr<IDXGIKeyedMutex> mutex;
        EXPECT_EQ(keyed->QueryInterface(__uuidof(IDXGIKeyedMutex), reinterpret_cast<void**>(mutex.GetAddressOf())),
                  E_NOINTERFACE);
    }
}

// The plug-in opens OBS's textures on the first DXGI adapter whose device
// opens them: DXGI lists Wine's adapter, a device is made on it with driver
// type unknown and no flags, and the adapter's LUID is the one a default
// device reports.
TEST(WinePlatform, DxgiAdapterTakesADeviceAndNamesItsLuid) {
    Microsoft::WRL::ComPtr<IDXGIFactory1> factory;
    ASSERT_EQ(CreateDXGIFactory1(IID_PPV_ARGS(&factory)), S_OK);
    Microsoft::WRL::ComPtr<IDXGIAdapter1> adapter;
    ASSERT_EQ(factory->EnumAdapters1(0, &adapter), S_OK);
    DXGI_ADAPTER_DESC1 desc{};
    ASSERT_EQ(adapter->GetDesc1(&desc), S_OK);
    Microsoft::WRL::ComPtr<ID3D11Device> device;
    // With an explicit adapter the driver type has to be UNKNOWN; D3D_DRIVER_TYPE_HARDWARE
    // together with an adapter is rejected as an invalid argument. The null level list selects the
    // default levels.
    ASSERT_EQ(D3D11CreateDevice(adapter.Get(), D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                &device, nullptr, nullptr),
              S_OK);
    Microsoft::WRL::ComPtr<IDXGIDevice> dxgi;
    // Goes the way back, from the device through IDXGIDevice to its adapter, so that the LUID
    // compared below is the device's own answer and not the description read earlier.
    ASSERT_EQ(device.As(&dxgi), S_OK);
    Microsoft::WRL::ComPtr<IDXGIAdapter> own;
    ASSERT_EQ(dxgi->GetAdapter(&own), S_OK);
    DXGI_ADAPTER_DESC own_desc{};
    ASSERT_EQ(own->GetDesc(&own_desc), S_OK);
    // A LUID is a pair of a low and a high part, and two adapters are the same only when both
    // match.
    EXPECT_EQ(own_desc.AdapterLuid.LowPart, desc.AdapterLuid.LowPart);
    EXPECT_EQ(own_desc.AdapterLuid.HighPart, desc.AdapterLuid.HighPart);
}

namespace {

// Shared by the callback and the test; atomic because the callback runs on the worker thread as
// well as on the test's thread.
std::atomic<int> g_fls_freed{0};
void WINAPI count_fls_free(void* data) {
    // Ignores null, so a call for a slot without a value would not disturb the count.
    if (data) g_fls_freed.fetch_add(1);
}

}  // namespace

// Follows the count from 0 to 1 when the worker thread ends, and from 1 to 2 when the slot is
// freed while this thread still has a value in it.
TEST(WinePlatform, FlsCallbackRunsAtThreadExit) {
    const DWORD slot = FlsAlloc(&count_fls_free);
    ASSERT_NE(slot, FLS_OUT_OF_INDEXES);
    // Starts from zero even when the test is repeated in one process.
    g_fls_freed = 0;
    // The value is just a non-null marker for the callback and is not dereferenced.
    std::thread worker([slot] { FlsSetValue(slot, reinterpret_cast<void*>(1)); });
    // The join returns after the thread has ended, so the callback's increment must be visible by
    // the next line.
    worker.join();
    EXPECT_EQ(g_fls_freed.load(), 1);
    // FlsFree runs the callback for the values still set (here: this thread's).
    FlsSetValue(slot, reinterpret_cast<void*>(2));
    FlsFree(slot);
    // Exactly 2 also shows that the ended worker's value is not reported a second time.
    EXPECT_EQ(g_fls_freed.load(), 2);
}

TEST(WinePlatform, ClassesWow6432NodeSegmentIsThe32BitView) {
    const wchar_t* via_segment = L"SOFTWARE\\Classes\\WOW6432Node\\CLSID\\{6D1D8A57-0000-4C3E-9C0B-3A5C1D7E0001}";
    const wchar_t* as_32bit = L"SOFTWARE\\Classes\\CLSID\\{6D1D8A57-0000-4C3E-9C0B-3A5C1D7E0001}";
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, via_segment, 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr,
                              &k, nullptr),
              ERROR_SUCCESS);
    const wchar_t text[] = L"x";
    RegSetValueExW(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text);
    RegCloseKey(k);
    wchar_t read[8] = {};
    DWORD size = sizeof read;
    EXPECT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, as_32bit, nullptr, RRF_RT_REG_SZ | RRF_SUBKEY_WOW6432KEY, nullptr, read,
                           &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(read, L"x");
    size = sizeof read;
    EXPECT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, as_32bit, nullptr, RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, read,
                           &size),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, via_segment), ERROR_SUCCESS);
}

TEST(WinePlatform, DeviceEnumeratorListsADirectlyWrittenEntry) {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    {
        const CLSID made_up = {0x6D1D8A57, 0x0000, 0x4C3E, {0x9C, 0x0B, 0x3A, 0x5C, 0x1D, 0x7E, 0x00, 0x02}};
        wchar_t clsid[40] = {}, category[40] = {};
        StringFromGUID2(made_up, clsid, 40);
        StringFromGUID2(CLSID_VideoInputDeviceCategory, category, 40);
        const std::wstring entry = std::wstring(L"SOFTWARE\\Classes\\CLSID\\") + category + L"\\Instance\\" + clsid;

        // Filter data as the filter mapper writes it.
        Microsoft::WRL::ComPtr<IFilterMapper2> mapper;
        ASSERT_EQ(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                   reinterpret_cast<void**>(mapper.GetAddressOf())),
                  S_OK);
        REGPINTYPES type{&MEDIATYPE_Video, &MEDIASUBTYPE_RGB32};
        REGFILTERPINS pin{};
        pin.bOutput = TRUE;
        pin.clsConnectsToFilter = &GUID_NULL;
        pin.nMediaTypes = 1;
        pin.lpMediaType = &type;
        REGFILTER2 rf{};
        rf.dwVersion = 1;
        rf.dwMerit = MERIT_DO_NOT_USE;
        rf.cPins = 1;
        rf.rgPins = &pin;
        ASSERT_EQ(
            mapper->RegisterFilter(made_up, L"Mapper Name", nullptr, &CLSID_VideoInputDeviceCategory, nullptr, &rf),
            S_OK);
        std::vector<BYTE> data(65536);
        DWORD size = DWORD(data.size());
        ASSERT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, entry.c_str(), L"FilterData", RRF_RT_REG_BINARY, nullptr,
                               data.data(), &size),
                  ERROR_SUCCESS);
        data.resize(size);
        mapper->UnregisterFilter(&CLSID_VideoInputDeviceCategory, nullptr, made_up);

        // The entry written by hand: CLSID, FriendlyName, FilterData.
        HKEY k = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, entry.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY,
                                  nullptr, &k, nullptr),
                  ERROR_SUCCESS);
        const wchar_t name[] = L"Written By Hand";
        RegSetValueExW(k, L"CLSID", 0, REG_SZ, reinterpret_cast<const BYTE*>(clsid), DWORD((wcslen(clsid) + 1) * 2));
        RegSetValueExW(k, L"FriendlyName", 0, REG_SZ, reinterpret_cast<const BYTE*>(name), sizeof name);
        RegSetValueExW(k, L"FilterData", 0, REG_BINARY, data.data(), DWORD(data.size()));
        RegCloseKey(k);

        std::vector<std::wstring> names;
        Microsoft::WRL::ComPtr<ICreateDevEnum> devenum;
        ASSERT_EQ(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                   reinterpret_cast<void**>(devenum.GetAddressOf())),
                  S_OK);
        Microsoft::WRL::ComPtr<IEnumMoniker> monikers;
        if (devenum->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, monikers.GetAddressOf(), 0) == S_OK) {
            Microsoft::WRL::ComPtr<IMoniker> m;
            while (monikers->Next(1, m.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
                Microsoft::WRL::ComPtr<IPropertyBag> bag;
                if (FAILED(m->BindToStorage(nullptr, nullptr, IID_IPropertyBag,
                                            reinterpret_cast<void**>(bag.GetAddressOf()))))
                    continue;
                VARIANT v;
                VariantInit(&v);
                if (SUCCEEDED(bag->Read(L"FriendlyName", &v, nullptr)) && v.vt == VT_BSTR) names.push_back(v.bstrVal);
                VariantClear(&v);
            }
        }
        EXPECT_NE(std::find(names.begin(), names.end(), L"Written By Hand"), names.end());
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, entry.c_str());
    }
    CoUninitialize();
}

// The control host's standard input: after the writer closes an anonymous
// pipe, ReadFile fails with ERROR_BROKEN_PIPE instead of returning 0 bytes.
TEST(WinePlatform, ClosedPipeReadsAsBrokenPipe) {
    HANDLE read_end = nullptr, write_end = nullptr;
    ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
    const qz::UniqueHandle reader(read_end);
    qz::UniqueHandle writer(write_end);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(writer.get(), "x\n", 2, &n, nullptr));
    // Closes the only write handle. If another copy were still open, the second read would block
    // instead of failing.
    writer.reset();
    char buf[8];
    // Bytes written before the close are still delivered: the read asks for 8 and returns the 2
    // that are there.
    EXPECT_TRUE(ReadFile(reader.get(), buf, sizeof(buf), &n, nullptr));
    EXPECT_EQ(n, 2u);
    EXPECT_FALSE(ReadFile(reader.get(), buf, sizeof(buf), &n, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
}

// The manager's tray icon: without a desktop shell, Wine draws its own
// notification area ("__winex11_standalone_tray") under Xvfb, one child
// window ("__winex11_tray_icon") per icon, where a test can click it.
TEST(WinePlatform, TrayIconGetsAWindowInWinesOwnNotificationArea) {
    const HWND owner = CreateWindowExW(0, L"STATIC", L"tray owner", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                       GetModuleHandleW(nullptr), nullptr);
    ASSERT_TRUE(owner);
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = owner;
    data.uID = 7;
    data.uFlags = NIF_ICON | NIF_TIP;
    data.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    lstrcpynW(data.szTip, L"platform test", ARRAYSIZE(data.szTip));
    ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &data));
    HWND icon = nullptr;
    for (int k = 0; k < 200 && !icon; ++k) {
        const HWND tray = FindWindowW(L"__winex11_standalone_tray", nullptr);
        icon = tray ? FindWindowExW(tray, nullptr, L"__winex11_tray_icon", nullptr) : nullptr;
        if (!icon) Sleep(10);
    }
    EXPECT_TRUE(icon && IsWindowVisible(icon));
    Shell_NotifyIconW(NIM_DELETE, &data);
    DestroyWindow(owner);
}

// The settings file's atomic replace: MoveFileExW over a target that another
// handle holds open without delete sharing fails with ERROR_ACCESS_DENIED
// (the control host's save-failure path), here even with delete sharing;
// once the handle is closed it succeeds.
// std::filesystem creates every missing part of a path that mixes "/" and
// "\" (the settings folder "...\QZLAB/QZVCAM").
TEST(WinePlatform, ReplaceOverAnOpenFileAndMixedSlashFolders) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // The process id keeps test processes that run at the same time out of each other's folders.
    const std::wstring dir = std::wstring(temp) + L"qz-platform-" + std::to_wstring(GetCurrentProcessId());
    const std::wstring folder = dir + L"\\QZLAB/QZVCAM\\logs";
    std::error_code ec;
    EXPECT_TRUE(std::filesystem::create_directories(std::filesystem::path(folder), ec)) << ec.message();
    EXPECT_NE(GetFileAttributesW(folder.c_str()), INVALID_FILE_ATTRIBUTES);

    const std::wstring target = dir + L"\\QZLAB/QZVCAM\\target.json", source = dir + L"\\QZLAB/QZVCAM\\source.tmp";
    const auto write = [](const std::wstring& path) {
        // Opened with no sharing, so the handle must be closed before anyone else opens the file;
        // it closes when the lambda returns.
        const qz::UniqueHandle h(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        DWORD n = 0;
        return h && WriteFile(h.get(), "{}", 2, &n, nullptr);
    };
    ASSERT_TRUE(write(target));
    ASSERT_TRUE(write(source));
    const DWORD flags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    {
        // Shares reading and writing but not deletion. The block limits its life, so it is closed
        // before the next case opens the target.
        const qz::UniqueHandle held(CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(held);
        // A failed move leaves the source where it was, which is why the same source.tmp can serve
        // all three attempts.
        EXPECT_FALSE(MoveFileExW(source.c_str(), target.c_str(), flags));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    }
    {
        // Delete sharing does not help here either.
        const qz::UniqueHandle shared(CreateFileW(target.c_str(), GENERIC_READ,
                                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                  OPEN_EXISTING, 0, nullptr));
        EXPECT_FALSE(MoveFileExW(source.c_str(), target.c_str(), flags));
    }
    EXPECT_TRUE(MoveFileExW(source.c_str(), target.c_str(), flags)) << "once nothing holds it";
    // The overload with an error code reports a failed cleanup through ec instead of throwing out
    // of the test.
    std::filesystem::remove_all(std::filesystem::path(dir), ec);
}

namespace {

using Microsoft::WRL::ComPtr;

// A 4 x 2 32bppBGRA bitmap of alternating black and blue columns.
ComPtr<IWICBitmapSource> stripes(IWICImagingFactory* factory) {
    // Each value reads as 0xAARRGGBB, which in little-endian memory is the byte order B, G, R, A.
    // 0xFF0000FF is therefore opaque blue and 0xFF000000 opaque black.
    static const uint32_t px[8] = {0xFF000000u, 0xFF0000FFu, 0xFF000000u, 0xFF0000FFu,
                                   0xFF000000u, 0xFF0000FFu, 0xFF000000u, 0xFF0000FFu};
    ComPtr<IWICBitmap> bitmap;
    // The stride is 4 pixels * 4 bytes = 16, and the two rows make up the 32 bytes of px. On
    // failure the returned pointer stays null, which the caller asserts on.
    factory->CreateBitmapFromMemory(4, 2, GUID_WICPixelFormat32bppBGRA, 16, sizeof px,
                                    reinterpret_cast<BYTE*>(const_cast<uint32_t*>(px)), &bitmap);
    return bitmap;
}

}  // namespace

// The imaging component decodes and converts to 32-bit BGRA, but cannot turn
// a quarter or mirror left-right, has no 64-bit premultiplied format, scales
// by sampling only and answers no EXIF query: the Wine test build does these
// on the CPU.
TEST(WinePlatform, ImagingComponentLacksTurnsAreaScalingAndExifQuery) {
    // Declared before the COM pointers so that it is destroyed after them.
    const qz::ComApartment com = qz::initialize_com();
    ComPtr<IWICImagingFactory> factory;
    ASSERT_EQ(CoCreateInstance(CLSID_WICImagingFactory2, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory)), S_OK);
    const ComPtr<IWICBitmapSource> source = stripes(factory.Get());
    ASSERT_TRUE(source);
    uint32_t out[8] = {};

    struct Turn {
        WICBitmapTransformOptions options;
        HRESULT copy;
    } turns[] = {{WICBitmapTransformRotate90, E_NOTIMPL},
                 {WICBitmapTransformFlipHorizontal, E_NOTIMPL},
                 {WICBitmapTransformFlipVertical, S_OK}};
    // Initialize accepts each of the three options, and an unsupported turn is refused only by
    // CopyPixels. Support can therefore be judged only by copying pixels.
    for (const Turn& t : turns) {
        ComPtr<IWICBitmapFlipRotator> rotator;
        ASSERT_EQ(factory->CreateBitmapFlipRotator(&rotator), S_OK);
        EXPECT_EQ(rotator->Initialize(source.Get(), t.options), S_OK);
        EXPECT_EQ(rotator->CopyPixels(nullptr, 16, sizeof out, reinterpret_cast<BYTE*>(out)), t.copy) << t.options;
    }

    ComPtr<IWICFormatConverter> premultiplied;
    ASSERT_EQ(factory->CreateFormatConverter(&premultiplied), S_OK);
    const HRESULT init = premultiplied->Initialize(source.Get(), GUID_WICPixelFormat64bppPRGBA, WICBitmapDitherTypeNone,
                                                   nullptr, 0.0, WICBitmapPaletteTypeCustom);
    uint64_t wide[8] = {};
    // The refusal may come at either step. The short circuit keeps CopyPixels from being called on
    // a converter whose Initialize failed.
    EXPECT_TRUE(FAILED(init) ||
                FAILED(premultiplied->CopyPixels(nullptr, 32, sizeof wide, reinterpret_cast<BYTE*>(wide))));

    ComPtr<IWICBitmapScaler> scaler;
    ASSERT_EQ(factory->CreateBitmapScaler(&scaler), S_OK);
    // Shrinks 4 x 2 to 2 x 1, so each output pixel stands for a 2 x 2 block with one black and one
    // blue column. Averaging gives a blue of (0 + 255) / 2, about 128, while sampling gives 0 or
    // 255.
    ASSERT_EQ(scaler->Initialize(source.Get(), 2, 1, WICBitmapInterpolationModeFant), S_OK);
    ASSERT_EQ(scaler->CopyPixels(nullptr, 8, 8, reinterpret_cast<BYTE*>(out)), S_OK);
    // Blue is the lowest byte of a BGRA pixel read as a 32-bit number.
    const uint32_t blue = out[0] & 0xFF;
    EXPECT_TRUE(blue == 0 || blue == 0xFF) << "a sample, not the average 128: " << blue;

    // A JPEG whose EXIF orientation is 6 (a fixture of the picture tests).
    const std::wstring jpeg = testkit::executable_dir() + L"fixtures\\pictures\\orient-6.jpg";
    ComPtr<IWICBitmapDecoder> decoder;
    ComPtr<IWICBitmapFrameDecode> frame;
    ASSERT_EQ(factory->CreateDecoderFromFilename(jpeg.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand,
                                                 &decoder),
              S_OK);
    ASSERT_EQ(decoder->GetFrame(0, &frame), S_OK);
    ComPtr<IWICMetadataQueryReader> reader;
    PROPVARIANT value;
    // Makes the value valid to clear even when the query below is not reached or fails.
    PropVariantInit(&value);
    // Either a missing reader or a failed query counts as not found, and the reader is used only
    // after it was obtained. Tag 274 is the EXIF orientation.
    const bool found = SUCCEEDED(frame->GetMetadataQueryReader(&reader)) &&
                       SUCCEEDED(reader->GetMetadataByName(L"/app1/ifd/{ushort=274}", &value));
    PropVariantClear(&value);
    EXPECT_FALSE(found);
}

// No video device on the canvas's device, so no video processor; a STAGING
// canvas the CPU maps keeps its pixels from one map to the next.
TEST(WinePlatform, NoVideoDeviceAndAStagingCanvasKeepsItsPixels) {
    ComPtr<ID3D11Device> device;
    ComPtr<ID3D11DeviceContext> context;
    ASSERT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr,
                                D3D11_CREATE_DEVICE_BGRA_SUPPORT | D3D11_CREATE_DEVICE_VIDEO_SUPPORT, nullptr, 0,
                                D3D11_SDK_VERSION, &device, nullptr, &context),
              S_OK);
    ComPtr<ID3D11VideoDevice> video;
    EXPECT_EQ(device.As(&video), E_NOINTERFACE);

    const CD3D11_TEXTURE2D_DESC d(DXGI_FORMAT_B8G8R8A8_UNORM, 64, 4, 1, 1, 0, D3D11_USAGE_STAGING,
                                  D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE);
    ComPtr<ID3D11Texture2D> canvas;
    ASSERT_EQ(device->CreateTexture2D(&d, nullptr, &canvas), S_OK);
    D3D11_MAPPED_SUBRESOURCE m{};
    ASSERT_EQ(context->Map(canvas.Get(), 0, D3D11_MAP_READ_WRITE, 0, &m), S_OK);
    for (UINT y = 0; y < 4; ++y)
        for (UINT x = 0; x < 64; ++x) static_cast<uint32_t*>(m.pData)[y * m.RowPitch / 4 + x] = y << 16 | x;
    context->Unmap(canvas.Get(), 0);
    for (D3D11_MAP type : {D3D11_MAP_READ_WRITE, D3D11_MAP_READ}) {
        ASSERT_EQ(context->Map(canvas.Get(), 0, type, 0, &m), S_OK);
        bool same = true;
        for (UINT y = 0; y < 4; ++y)
            for (UINT x = 0; x < 64; ++x)
                same &= static_cast<uint32_t*>(m.pData)[y * m.RowPitch / 4 + x] == (y << 16 | x);
        context->Unmap(canvas.Get(), 0);
        EXPECT_TRUE(same) << type;
    }
}

// The RGB32 intake copies frames of 1 MiB or more bottom-up with one
// MFCopyImage call (negative destination stride), found at run time.
TEST(WinePlatform, MFCopyImageCopiesBottomUpWithANegativeStride) {
    const qz::UniqueModule lib(LoadLibraryExW(L"mfplat.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    ASSERT_TRUE(lib);
    using Fn = HRESULT(WINAPI*)(BYTE*, LONG, const BYTE*, LONG, DWORD, DWORD);
    auto copy = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(lib.get(), "MFCopyImage")));
    ASSERT_NE(copy, nullptr);
    const DWORD rowBytes = 64 * 4, rows = 5, pitch = rowBytes + 32;
    std::vector<BYTE> src(pitch * rows), dst(rowBytes * rows, 0);
    for (size_t i = 0; i < src.size(); ++i) src[i] = BYTE(i * 7 + 3);
    ASSERT_HRESULT_SUCCEEDED(
        copy(dst.data() + (rows - 1) * rowBytes, -LONG(rowBytes), src.data(), LONG(pitch), rowBytes, rows));
    for (DWORD r = 0; r < rows; ++r)
        EXPECT_TRUE(std::equal(dst.begin() + (rows - 1 - r) * rowBytes, dst.begin() + (rows - r) * rowBytes,
                               src.begin() + r * pitch))
            << "row " << r;
}

// The run-time HLSL compiler (Wine's own behind d3dcompiler_47.dll) takes a
// plain cs_5_0 shader but not a call to a function of the shader's own, the
// ternary operator, asint or an unsigned literal's suffix: it cannot check
// the NV12 pass's shader, which the host tree runs through glslang instead.
TEST(WinePlatform, HlslCompilerLacksFunctionCallsTernariesAsintAndSuffixes) {
    const qz::UniqueModule lib(LoadLibraryExW(L"d3dcompiler_47.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    ASSERT_TRUE(lib);
    using Fn = HRESULT(WINAPI*)(LPCVOID, SIZE_T, LPCSTR, const D3D_SHADER_MACRO*, ID3DInclude*, LPCSTR, LPCSTR, UINT,
                                UINT, ID3DBlob**, ID3DBlob**);
    auto compile = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(lib.get(), "D3DCompile")));
    ASSERT_NE(compile, nullptr);
    const std::string head =
        "RWTexture2D<uint> dst : register(u0);\n"
        "cbuffer P : register(b0) { uint k; };\n";
    const struct {
        const char* body;  // functions, then main's statements writing v
        const char* error;
    } cases[] = {
        {"[numthreads(1, 1, 1)] void main() { uint v = k * 3 + 1;", nullptr},
        {"uint f(uint x) { return x + 1; }\n[numthreads(1, 1, 1)] void main() { uint v = f(k);",
         "not yet implemented feature: Call to user-defined function"},
        {"[numthreads(1, 1, 1)] void main() { uint v = k == 2 ? 5 : 7;",
         "not yet implemented feature: Ternary operator"},
        {"[numthreads(1, 1, 1)] void main() { uint v = uint(asint(k) + 1);", "Function \"asint\" is not defined"},
        {"[numthreads(1, 1, 1)] void main() { uint v = k * 3u;", "syntax error"},
    };
    for (const auto& c : cases) {
        const std::string text = head + c.body + " dst[uint2(0, 0)] = v; }\n";
        Microsoft::WRL::ComPtr<ID3DBlob> code, errors;
        const HRESULT hr = compile(text.data(), text.size(), nullptr, nullptr, nullptr, "main", "cs_5_0", 0, 0,
                                   code.GetAddressOf(), errors.GetAddressOf());
        const std::string said =
            errors ? std::string(static_cast<const char*>(errors->GetBufferPointer()), errors->GetBufferSize()) : "";
        if (!c.error) {
            EXPECT_HRESULT_SUCCEEDED(hr) << said;
            continue;
        }
        EXPECT_TRUE(FAILED(hr)) << c.body;
        EXPECT_NE(said.find(c.error), std::string::npos) << c.body << "\n" << said;
    }
}

// The elevated administration run: "runas" starts the program here at once,
// without a consent prompt, and its exit code is read back through the
// process handle (cancelled or refused elevation cannot be produced).
TEST(WinePlatform, RunasStartsWithoutAPromptAndGivesTheExitCode) {
    // This size holds for a 64-bit build; ShellExecuteExW checks cbSize, so a wrongly packed
    // structure would be refused.
    static_assert(sizeof(SHELLEXECUTEINFOW) == 112);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    // The first flag makes the call return a process handle, which the caller must close. The
    // second makes it finish its work before returning, as a thread without a message loop needs.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC;
    info.lpVerb = L"runas";
    info.lpFile = L"C:\\windows\\system32\\cmd.exe";
    info.lpParameters = L"/c exit 31";
    info.nShow = SW_HIDE;
    ASSERT_TRUE(ShellExecuteExW(&info)) << GetLastError();
    ASSERT_TRUE(info.hProcess);
    const qz::UniqueHandle process(info.hProcess);
    // Waiting comes first, because the exit code of a process that still runs reads as
    // STILL_ACTIVE.
    ASSERT_EQ(WaitForSingleObject(process.get(), 30000), WAIT_OBJECT_0);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeProcess(process.get(), &code));
    EXPECT_EQ(code, 31u);
}

// The workers' pacing sleeps: a high-resolution waitable timer is made and
// a 2 ms relative wait on it completes.
TEST(WinePlatform, HighResolutionWaitableTimer) {
    const qz::UniqueHandle timer(
        CreateWaitableTimerExW(nullptr, nullptr, 0x2 /* HIGH_RESOLUTION */, TIMER_MODIFY_STATE | SYNCHRONIZE));
    ASSERT_TRUE(timer);
    LARGE_INTEGER due;
    due.QuadPart = -20'000;  // 2 ms
    ASSERT_TRUE(SetWaitableTimerEx(timer.get(), &due, 0, nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(WaitForSingleObject(timer.get(), 5000), WAIT_OBJECT_0);
}

// The folder rescan's stability records come from the listing: its size and
// last-write time are the file's own, also right after a write.
TEST(WinePlatform, ListingCarriesSizeAndLastWriteTime) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring dir = std::wstring(temp) + L"qz-listing-" + std::to_wstring(GetCurrentProcessId());
    // Fails when the folder already exists, so the listing below cannot pick up a file left from
    // elsewhere.
    ASSERT_TRUE(CreateDirectoryW(dir.c_str(), nullptr));
    const std::wstring file = dir + L"\\a.png";
    {
        // The block closes the writer before the two queries, so both look at a finished file.
        const qz::UniqueHandle h(CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        DWORD n = 0;
        ASSERT_TRUE(WriteFile(h.get(), "12345", 5, &n, nullptr));
    }
    WIN32_FILE_ATTRIBUTE_DATA attributes{};
    ASSERT_TRUE(GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &attributes));
    WIN32_FIND_DATAW found;
    // a.png is the one file in the new folder, so the first result is the right one and no
    // FindNextFileW loop is needed.
    const qz::UniqueFind search(FindFirstFileExW((dir + L"\\*.png").c_str(), FindExInfoBasic, &found,
                                                 FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
    ASSERT_TRUE(search);
    EXPECT_EQ(found.nFileSizeLow, 5u);
    // Compares the listing's time with the one asked of the file itself; 0 means equal to the last
    // 100 ns unit.
    EXPECT_EQ(CompareFileTime(&found.ftLastWriteTime, &attributes.ftLastWriteTime), 0);
    // The file goes first because RemoveDirectoryW accepts only an empty folder.
    DeleteFileW(file.c_str());
    RemoveDirectoryW(dir.c_str());
}

// The blob cache's file rules: a second exclusive LockFileEx fails at once
// with 33, a hard link shows two links by handle, and a Unix directory
// symlink (made by a Unix program, which CreateProcessW starts without
// waiting for it) is a reparse point by its path but not by a handle.
TEST(WinePlatform, CacheFileLocksLinksAndDirectorySymlinks) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring dir = std::wstring(temp) + L"qz-links-" + std::to_wstring(GetCurrentProcessId());
    ASSERT_TRUE(CreateDirectoryW(dir.c_str(), nullptr));
    const std::wstring file = dir + L"\\lock", link = dir + L"\\lock-link";
    const qz::UniqueHandle first(CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0, nullptr));
    const qz::UniqueHandle second(CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0, nullptr));
    OVERLAPPED at{};
    const DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY;
    ASSERT_TRUE(LockFileEx(first.get(), flags, 0, MAXDWORD, MAXDWORD, &at));
    EXPECT_FALSE(LockFileEx(second.get(), flags, 0, MAXDWORD, MAXDWORD, &at));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_LOCK_VIOLATION));

    ASSERT_TRUE(CreateHardLinkW(link.c_str(), file.c_str(), nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    ASSERT_TRUE(GetFileInformationByHandle(first.get(), &info));
    EXPECT_EQ(info.nNumberOfLinks, 2u);

    using UnixName = char*(CDECL*)(LPCWSTR);
    const auto unix_name = reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    ASSERT_NE(unix_name, nullptr);
    char* target = unix_name(dir.c_str());
    ASSERT_NE(target, nullptr);
    const std::string t = target;
    HeapFree(GetProcessHeap(), 0, target);
    const std::wstring symlink = dir + L"-symlink";
    std::wstring line = L"Z:\\bin\\ln -s \"" + std::wstring(t.begin(), t.end()) + L"\" \"" +
                        std::wstring(t.begin(), t.end()) + L"-symlink\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    DWORD attributes = INVALID_FILE_ATTRIBUTES;
    for (int i = 0; i < 500 && attributes == INVALID_FILE_ATTRIBUTES; ++i) {
        Sleep(10);
        attributes = GetFileAttributesW(symlink.c_str());
    }
    EXPECT_EQ(attributes, static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
    const qz::UniqueHandle held(CreateFileW(symlink.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                            nullptr));
    ASSERT_TRUE(held);
    ASSERT_TRUE(GetFileInformationByHandle(held.get(), &info));
    EXPECT_EQ(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
}

// The release content client's WinHTTP set-up: a session with the
// automatic proxy, TLS 1.2 and 1.3, and on a request handle the policy
// that no redirect is followed, keep-alive off and the time-out of the
// status line (without which the wait for it is not bounded here). Nothing
// is sent.
TEST(WinePlatform, WinHttpTakesTheReleaseClientsOptions) {
    HINTERNET session =
        WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
    ASSERT_NE(session, nullptr) << GetLastError();
    EXPECT_TRUE(WinHttpSetTimeouts(session, 5000, 5000, 2000, 2000));
    DWORD protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
    EXPECT_TRUE(WinHttpSetOption(session, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof protocols));
    HINTERNET connection = WinHttpConnect(session, L"localhost", 1, 0);
    ASSERT_NE(connection, nullptr);
    HINTERNET request = WinHttpOpenRequest(connection, L"GET", L"/", nullptr, WINHTTP_NO_REFERER,
                                           WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE);
    ASSERT_NE(request, nullptr);
    for (const auto& [option, value] :
         {std::pair<DWORD, DWORD>{WINHTTP_OPTION_REDIRECT_POLICY, WINHTTP_OPTION_REDIRECT_POLICY_NEVER},
          {WINHTTP_OPTION_DISABLE_FEATURE, WINHTTP_DISABLE_KEEP_ALIVE},
          {WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, 2000}}) {
        DWORD v = value;
        EXPECT_TRUE(WinHttpSetOption(request, option, &v, sizeof v)) << option;
    }
    EXPECT_TRUE(WinHttpAddRequestHeaders(request, L"Accept-Encoding: identity\r\nAccept: video/mp4",
                                         static_cast<DWORD>(-1L),
                                         WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE));
    WinHttpCloseHandle(request);
    WinHttpCloseHandle(connection);
    WinHttpCloseHandle(session);
}

namespace {

std::vector<std::pair<UINT, WPARAM>> g_seen;

LRESULT CALLBACK recording_subclass(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
    if (msg == WM_SHOWWINDOW || msg == WM_SIZE) g_seen.emplace_back(msg, wp);
    return DefSubclassProc(hwnd, msg, wp, lp);
}

bool seen(UINT msg, WPARAM wp) { return std::find(g_seen.begin(), g_seen.end(), std::pair(msg, wp)) != g_seen.end(); }

}  // namespace

// Release content's visibility subclass: a window subclass sees
// WM_SIZE with SIZE_MINIMIZED when the window is minimised and
// WM_SHOWWINDOW with wParam 0 when it is hidden.
TEST(WinePlatform, ASubclassSeesMinimisingAndHiding) {
    HWND window = CreateWindowExW(0, L"STATIC", L"subclassed", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(SetWindowSubclass(window, recording_subclass, 53708, 0));
    ShowWindow(window, SW_SHOW);
    EXPECT_TRUE(seen(WM_SHOWWINDOW, TRUE));
    ShowWindow(window, SW_MINIMIZE);
    EXPECT_TRUE(seen(WM_SIZE, SIZE_MINIMIZED));
    ShowWindow(window, SW_RESTORE);
    ShowWindow(window, SW_HIDE);
    EXPECT_TRUE(seen(WM_SHOWWINDOW, FALSE));
    DestroyWindow(window);
}

namespace {

const wchar_t kServiceName[] = L"QZTestPlatformService";
const wchar_t kServicePipe[] = L"\\\\.\\pipe\\QZTest.Platform.ServicePipe";
SERVICE_STATUS_HANDLE g_service_status = nullptr;
HANDLE g_service_stop = nullptr;

void set_service_state(DWORD state) {
    SERVICE_STATUS s{};
    s.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    s.dwCurrentState = state;
    s.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
    SetServiceStatus(g_service_status, &s);
}

DWORD WINAPI service_control(DWORD code, DWORD, void*, void*) {
    if (code != SERVICE_CONTROL_STOP)
        return code == SERVICE_CONTROL_INTERROGATE ? NO_ERROR : ERROR_CALL_NOT_IMPLEMENTED;
    set_service_state(SERVICE_STOP_PENDING);
    SetEvent(g_service_stop);
    return NO_ERROR;
}

// Serves one pipe client with the HRESULT of D3D11CreateDevice in the
// service's process, until stopped.
void WINAPI platform_service_main(DWORD, wchar_t**) {
    g_service_status = RegisterServiceCtrlHandlerExW(kServiceName, service_control, nullptr);
    g_service_stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    PSECURITY_DESCRIPTOR sd = nullptr;
    ConvertStringSecurityDescriptorToSecurityDescriptorW(L"O:SYD:(A;;GA;;;WD)", SDDL_REVISION_1, &sd, nullptr);
    SECURITY_ATTRIBUTES sa{sizeof sa, sd, FALSE};
    HANDLE pipe = CreateNamedPipeW(kServicePipe, PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 64, 64, 0, &sa);
    Microsoft::WRL::ComPtr<ID3D11Device> device;
    const HRESULT hr = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                         &device, nullptr, nullptr);
    set_service_state(SERVICE_RUNNING);
    DWORD written = 0;
    if (ConnectNamedPipe(pipe, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED)
        WriteFile(pipe, &hr, sizeof hr, &written, nullptr);
    WaitForSingleObject(g_service_stop, 30000);
    CloseHandle(pipe);
    LocalFree(sd);
    set_service_state(SERVICE_STOPPED);
}

bool owner_is(HANDLE object, WELL_KNOWN_SID_TYPE type) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (GetSecurityInfo(object, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr, &sd) !=
        ERROR_SUCCESS)
        return false;
    const bool is = owner && IsWellKnownSid(owner, type);
    LocalFree(sd);
    return is;
}

}  // namespace

QZ_TEST_HELPER(platform_service) {
    SERVICE_TABLE_ENTRYW table[] = {{const_cast<wchar_t*>(kServiceName), platform_service_main}, {nullptr, nullptr}};
    return StartServiceCtrlDispatcherW(table) ? 0 : 1;
}

// The Media Foundation client's verification of its server, against a
// service: a test creates and starts a service (here one of its own
// process); QueryServiceStatusEx names its process; a pipe it makes with
// owner "O:SY" reads back as LocalSystem's through the client's handle,
// and GetNamedPipeServerProcessId there gives the service's process. A
// pipe an ordinary process makes is owned by the user, neither LocalSystem
// nor LocalService. A service's process has no Direct3D 11 device (its
// window station has no display), which is why the test camera server's
// ring is kept by the test.
TEST(WinePlatform, ServicePipeNamesItsProcessAndLocalSystem) {
    qz::UniqueServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    ASSERT_TRUE(manager);
    const std::wstring command =
        testkit::quote_argument(testkit::executable_path()) + L" " + testkit::kHelperFlag + L" platform_service";
    qz::UniqueServiceHandle service(CreateServiceW(
        manager.get(), kServiceName, kServiceName, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START,
        SERVICE_ERROR_IGNORE, command.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
    ASSERT_TRUE(service) << GetLastError();
    ASSERT_TRUE(StartServiceW(service.get(), 0, nullptr)) << GetLastError();
    SERVICE_STATUS_PROCESS status{};
    DWORD needed = 0;
    for (int i = 0; i < 500 && status.dwCurrentState != SERVICE_RUNNING; ++i) {
        Sleep(20);  // the service manager signals nothing to wait on
        QueryServiceStatusEx(service.get(), SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status), sizeof status,
                             &needed);
    }
    ASSERT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_NE(status.dwProcessId, GetCurrentProcessId());

    qz::UniqueHandle client(CreateFileW(kServicePipe, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                        SECURITY_SQOS_PRESENT | SECURITY_IMPERSONATION, nullptr));
    ASSERT_TRUE(client) << GetLastError();
    ULONG server = 0;
    ASSERT_TRUE(GetNamedPipeServerProcessId(client.get(), &server));
    EXPECT_EQ(server, status.dwProcessId);
    EXPECT_TRUE(owner_is(client.get(), WinLocalSystemSid));
    HRESULT device_hr = S_OK;
    DWORD read = 0;
    ASSERT_TRUE(ReadFile(client.get(), &device_hr, sizeof device_hr, &read, nullptr));
    EXPECT_TRUE(FAILED(device_hr)) << std::hex << device_hr;
    client.reset();

    SERVICE_STATUS stopped{};
    ControlService(service.get(), SERVICE_CONTROL_STOP, &stopped);
    DeleteService(service.get());

    qz::UniqueHandle own(CreateNamedPipeW(L"\\\\.\\pipe\\QZTest.Platform.UserPipe", PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE,
                                          1, 64, 64, 0, nullptr));
    ASSERT_TRUE(own);
    qz::UniqueHandle own_client(CreateFileW(L"\\\\.\\pipe\\QZTest.Platform.UserPipe", GENERIC_READ | GENERIC_WRITE, 0,
                                            nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(own_client);
    ASSERT_TRUE(GetNamedPipeServerProcessId(own_client.get(), &server));
    EXPECT_EQ(server, GetCurrentProcessId());
    EXPECT_FALSE(owner_is(own_client.get(), WinLocalSystemSid));
    EXPECT_FALSE(owner_is(own_client.get(), WinLocalServiceSid));
}
