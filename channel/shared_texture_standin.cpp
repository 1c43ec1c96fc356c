// SharedTexture stand-in for runtimes without shared handles and keyed
// mutexes. Owner of the kernel objects
//   "Local\QZLAB.QZVCAM.SharedTexture.v1.<handle>"       file mapping: block + pixels
//   "Local\QZLAB.QZVCAM.SharedTexture.v1.<handle>.Lock"  mutex guarding the key word
// created by the producer's SharedTexture::create and opened by receivers,
// and of a named texture's "<name>" mapping and "<name>.Lock" mutex.
// The mutex is held from a successful acquire to its release, so a holder
// that dies abandons it, as a keyed mutex is abandoned.
//
// Fault seams for tests: standin_remove_receiver_device makes the next
// receiver's acquire find its device removed (DXGI_ERROR_DEVICE_REMOVED),
// and that device stays removed, as a lost device does: only a new device
// opens the texture again. standin_texture_fault's event
// "Local\QZLAB.QZVCAM.SharedTexture.v1.Fault.<step>", while it exists,
// makes every create or producer copy fail.
#include "channel/win32/named_objects.h"
#include "channel/object_names.h"
#include "channel/shared_texture_backends.h"
#include "channel/shared_texture_layout.h"

#include <dxgi.h>
#include <wrl/client.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>

namespace qz::backend {
namespace {

using Microsoft::WRL::ComPtr;

constexpr uint32_t kBlockMagic = 0x31545351u;  // "QST1"
constexpr size_t kPixelOffset = 64;

// Start of the mapping. Written once by the producer before the handle is
// published, except the fields marked "under the lock".
struct StandinBlock {
    uint32_t magic;
    uint32_t format;
    uint32_t width;
    uint32_t height;
    uint32_t rowBytes;
    uint32_t rows;
    uint32_t bindFlags;
    int32_t held;                  // under the lock: someone holds the texture
    uint64_t key;                  // under the lock: key of the last release
    int32_t abandoned;             // under the lock: a holder went away holding it
    int32_t removeReceiverDevice;  // under the lock: the fault seam's request
    uint32_t reserved[4];
};
// Opened by receivers of either bitness: one layout in both.
static_assert(sizeof(StandinBlock) == kPixelOffset);
static_assert(offsetof(StandinBlock, held) == 28);
static_assert(offsetof(StandinBlock, key) == 32);
static_assert(offsetof(StandinBlock, abandoned) == 40);
static_assert(offsetof(StandinBlock, removeReceiverDevice) == 44);

// Marks a device the fault seam has removed ({5A3C8E21-...}).
constexpr GUID kRemovedDeviceMark = {0x5a3c8e21, 0x7d4b, 0x4c1e, {0x9b, 0x62, 0x1f, 0x0d, 0xa4, 0x37, 0xc8, 0x95}};

bool device_removed(ID3D11Device* device) noexcept {
    if (!device) return false;
    uint32_t mark = 0;
    UINT size = sizeof mark;
    return SUCCEEDED(device->GetPrivateData(kRemovedDeviceMark, &size, &mark)) && mark != 0;
}

void remove_device(ID3D11Device* device) noexcept {
    const uint32_t mark = 1;
    if (device) device->SetPrivateData(kRemovedDeviceMark, sizeof mark, &mark);
}

uint32_t next_handle_candidate() {
    static std::atomic<uint32_t> counter{0};
    uint32_t x = GetCurrentProcessId() * 2654435761u ^ (counter.fetch_add(1) + 1) * 0x9E3779B9u ^
                 static_cast<uint32_t>(GetTickCount64());
    x ^= x >> 15;
    x *= 0x2C1B3C6Du;
    x ^= x >> 12;
    return x ? x : 1;
}

const wchar_t* fault_step(StandinTextureFault fault) noexcept {
    return fault == StandinTextureFault::Create ? L"Create" : L"Copy";
}

std::atomic<bool> g_spared{false};

bool fault_on(StandinTextureFault fault) {
    return !g_spared && static_cast<bool>(open_named_event(standin_texture_fault_name(fault_step(fault))).handle);
}

D3D11_TEXTURE2D_DESC staging_desc(const D3D11_TEXTURE2D_DESC& d, UINT cpu_access) {
    return CD3D11_TEXTURE2D_DESC(d.Format, d.Width, d.Height, 1, 1, 0, D3D11_USAGE_STAGING, cpu_access);
}

class StandinSharedTexture final : public SharedTexture {
public:
    // receiverDevice: the opening device (null for the producer's object).
    StandinSharedTexture(uint32_t handle, const D3D11_TEXTURE2D_DESC& desc, TextureLayout layout, UniqueHandle mapping,
                         MappedView view, UniqueHandle lock, ComPtr<ID3D11Texture2D> staging,
                         ComPtr<ID3D11Device> receiverDevice)
        : SharedTexture(handle, desc),
          layout_(layout),
          mapping_(std::move(mapping)),
          view_(std::move(view)),
          lock_(std::move(lock)),
          staging_(std::move(staging)),
          receiverDevice_(std::move(receiverDevice)) {}

    ~StandinSharedTexture() override {
        // Dropping a held texture loses it, as a dying holder does.
        if (held_) {
            block()->held = 0;
            block()->abandoned = 1;
            ReleaseMutex(lock_.get());
        }
    }

    // The key word changes only under the lock, so a wait for another key
    // polls: take the lock, look, let go, a millisecond's pause.
    SyncResult acquire_for(uint64_t key, uint32_t timeout_ms) noexcept override {
        if (held_) return {SyncStatus::Failed, DXGI_ERROR_INVALID_CALL};
        if (device_removed(receiverDevice_.Get())) return {SyncStatus::Failed, DXGI_ERROR_DEVICE_REMOVED};
        const ULONGLONG deadline = GetTickCount64() + timeout_ms;
        for (;;) {
            const ULONGLONG now = GetTickCount64();
            const DWORD r = WaitForSingleObject(lock_.get(), now < deadline ? static_cast<DWORD>(deadline - now) : 0);
            if (r == WAIT_TIMEOUT) return {SyncStatus::Busy, static_cast<HRESULT>(WAIT_TIMEOUT)};
            if (r == WAIT_ABANDONED) {
                block()->held = 0;
                block()->abandoned = 1;
                ReleaseMutex(lock_.get());
                return {SyncStatus::Abandoned, static_cast<HRESULT>(WAIT_ABANDONED)};
            }
            if (r != WAIT_OBJECT_0) return {SyncStatus::Failed, HRESULT_FROM_WIN32(GetLastError())};
            StandinBlock* b = block();
            if (b->abandoned) {
                ReleaseMutex(lock_.get());
                return {SyncStatus::Abandoned, static_cast<HRESULT>(WAIT_ABANDONED)};
            }
            if (receiverDevice_ && b->removeReceiverDevice) {
                b->removeReceiverDevice = 0;
                remove_device(receiverDevice_.Get());
                ReleaseMutex(lock_.get());
                return {SyncStatus::Failed, DXGI_ERROR_DEVICE_REMOVED};
            }
            // held: another object of this thread owns it (the mutex is recursive).
            if (!b->held && b->key == key) {
                b->held = 1;
                held_ = true;
                return {SyncStatus::Acquired, S_OK};
            }
            ReleaseMutex(lock_.get());
            if (GetTickCount64() >= deadline) return {SyncStatus::Busy, static_cast<HRESULT>(WAIT_TIMEOUT)};
            Sleep(1);
        }
    }

    HRESULT release(uint64_t key) noexcept override {
        if (!held_) return DXGI_ERROR_INVALID_CALL;
        StandinBlock* b = block();
        b->key = key;
        b->held = 0;
        held_ = false;
        return ReleaseMutex(lock_.get()) ? S_OK : HRESULT_FROM_WIN32(GetLastError());
    }

    // Textures the CPU can reach are read or filled by Map: some runtimes
    // (Wine's llvmpipe) lose NV12 contents in every GPU copy. Others go
    // through this object's own staging texture.
    HRESULT copy_from(ID3D11DeviceContext* context, ID3D11Texture2D* source) noexcept override {
        if (!context || !source) return E_POINTER;
        if (!held_) return DXGI_ERROR_INVALID_CALL;
        if (fault_on(StandinTextureFault::Copy)) return E_OUTOFMEMORY;
        ID3D11Texture2D* readable = source;
        if (!cpu_reachable(source, D3D11_CPU_ACCESS_READ)) {
            context->CopyResource(staging_.Get(), source);
            readable = staging_.Get();
        } else if (!same_frame(source)) {
            return E_INVALIDARG;
        }
        D3D11_MAPPED_SUBRESOURCE m{};
        if (HRESULT hr = context->Map(readable, 0, D3D11_MAP_READ, 0, &m); FAILED(hr)) return hr;
        const bool fits = mapping_fits(m);
        if (fits) copy_rows(pixels(), layout_.rowBytes, static_cast<const unsigned char*>(m.pData), m.RowPitch);
        context->Unmap(readable, 0);
        return fits ? S_OK : E_FAIL;
    }

    // Both held by this process: one copy between the two mappings.
    HRESULT copy_from(ID3D11DeviceContext* context, SharedTexture& source) noexcept override {
        auto* other = dynamic_cast<StandinSharedTexture*>(&source);
        if (!context || !other) return E_POINTER;
        if (!held_ || !other->held_) return DXGI_ERROR_INVALID_CALL;
        if (!other->same_frame_desc(desc())) return E_INVALIDARG;
        if (fault_on(StandinTextureFault::Copy)) return E_OUTOFMEMORY;
        std::memcpy(pixels(), other->pixels(), static_cast<size_t>(layout_.bytes()));
        return S_OK;
    }

    HRESULT copy_to(ID3D11DeviceContext* context, ID3D11Texture2D* destination) noexcept override {
        if (!context || !destination) return E_POINTER;
        if (!held_) return DXGI_ERROR_INVALID_CALL;
        const bool direct = cpu_reachable(destination, D3D11_CPU_ACCESS_WRITE);
        if (direct && !same_frame(destination)) return E_INVALIDARG;
        ID3D11Texture2D* writable = direct ? destination : staging_.Get();
        D3D11_MAPPED_SUBRESOURCE m{};
        if (HRESULT hr = context->Map(writable, 0, D3D11_MAP_WRITE, 0, &m); FAILED(hr)) return hr;
        const bool fits = mapping_fits(m);
        if (fits) copy_rows(static_cast<unsigned char*>(m.pData), m.RowPitch, pixels(), layout_.rowBytes);
        context->Unmap(writable, 0);
        if (!fits) return E_FAIL;
        if (!direct) context->CopyResource(destination, staging_.Get());
        return S_OK;
    }

    Memory held_memory() noexcept override {
        if (!held_) return {};
        return {pixels(), layout_.rowBytes, layout_.rows};
    }
    bool in_memory() const noexcept override { return true; }

private:
    StandinBlock* block() const noexcept { return view_.as<StandinBlock>(); }
    unsigned char* pixels() const noexcept { return view_.as<unsigned char>() + kPixelOffset; }

    static bool cpu_reachable(ID3D11Texture2D* texture, UINT access) noexcept {
        D3D11_TEXTURE2D_DESC d{};
        texture->GetDesc(&d);
        return d.Usage == D3D11_USAGE_STAGING && (d.CPUAccessFlags & access);
    }
    // A texture mapped here must hold exactly this frame, or its rows overrun.
    bool same_frame(ID3D11Texture2D* texture) const noexcept {
        D3D11_TEXTURE2D_DESC d{};
        texture->GetDesc(&d);
        return same_frame_desc(d);
    }
    bool same_frame_desc(const D3D11_TEXTURE2D_DESC& d) const noexcept {
        return d.Width == desc().Width && d.Height == desc().Height && d.Format == desc().Format;
    }
    // Rows follow each other at RowPitch, NV12's chroma rows right after
    // its luma rows (DepthPitch, when given, is the whole subresource).
    bool mapping_fits(const D3D11_MAPPED_SUBRESOURCE& m) const noexcept {
        if (!m.pData || m.RowPitch < layout_.rowBytes) return false;
        const uint64_t needed = uint64_t{m.RowPitch} * (layout_.rows - 1) + layout_.rowBytes;
        return m.DepthPitch == 0 || m.DepthPitch >= needed;
    }

    void copy_rows(unsigned char* dst, size_t dst_pitch, const unsigned char* src, size_t src_pitch) const noexcept {
        if (dst_pitch == layout_.rowBytes && src_pitch == layout_.rowBytes) {
            std::memcpy(dst, src, static_cast<size_t>(layout_.bytes()));
            return;
        }
        for (uint32_t r = 0; r < layout_.rows; ++r)
            std::memcpy(dst + size_t{r} * dst_pitch, src + size_t{r} * src_pitch, layout_.rowBytes);
    }

    TextureLayout layout_;  // from this process's own validation, never re-read
    UniqueHandle mapping_;
    MappedView view_;
    UniqueHandle lock_;
    ComPtr<ID3D11Texture2D> staging_;  // for textures the CPU cannot reach; producer: read, receiver: write
    ComPtr<ID3D11Device> receiverDevice_;
    bool held_ = false;
};

// The block of a new mapping and its lock, for both creators; `staging_access`
// is what the creator's staging texture allows.
SharedTexture::Created finish_create(ID3D11Device* device, const D3D11_TEXTURE2D_DESC& desc,
                                     const TextureLayout& layout, uint32_t handle, UniqueHandle mapping,
                                     const std::wstring& lock_name, UINT staging_access) {
    SharedTexture::Created out;
    out.failedStep = SharedTextureStep::CreateTexture;
    const uint64_t total = kPixelOffset + layout.bytes();
    MappedView view = map_view(mapping.get(), FILE_MAP_ALL_ACCESS, static_cast<SIZE_T>(total));
    if (!view) {
        out.hr = HRESULT_FROM_WIN32(GetLastError());
        return out;
    }
    NamedObject lock = create_named_mutex(lock_name);
    if (!lock) {
        out.failedStep = SharedTextureStep::CreateLock;
        out.hr = HRESULT_FROM_WIN32(lock.error);
        return out;
    }
    D3D11_TEXTURE2D_DESC sd = staging_desc(desc, staging_access);
    ComPtr<ID3D11Texture2D> staging;
    if (FAILED(out.hr = device->CreateTexture2D(&sd, nullptr, &staging))) {
        out.failedStep = SharedTextureStep::GetTexture;
        return out;
    }
    auto* b = view.as<StandinBlock>();
    b->format = desc.Format;
    b->width = desc.Width;
    b->height = desc.Height;
    b->rowBytes = layout.rowBytes;
    b->rows = layout.rows;
    b->bindFlags = desc.BindFlags;
    b->held = 0;
    b->key = 0;
    b->abandoned = 0;
    b->removeReceiverDevice = 0;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    b->magic = kBlockMagic;

    out.failedStep = SharedTextureStep::None;
    out.hr = S_OK;
    out.texture = std::make_unique<StandinSharedTexture>(handle, desc, layout, std::move(mapping), std::move(view),
                                                         std::move(lock.handle), std::move(staging), nullptr);
    return out;
}

// What both creators check and make of the producer's description.
std::optional<TextureLayout> creatable(ID3D11Device* device, const D3D11_TEXTURE2D_DESC& source_desc,
                                       D3D11_TEXTURE2D_DESC& desc, SharedTexture::Created& out) {
    out.failedStep = SharedTextureStep::CreateTexture;
    auto layout = texture_layout(source_desc.Format, source_desc.Width, source_desc.Height);
    if (!device || !layout || source_desc.MipLevels > 1 || source_desc.ArraySize > 1) {
        out.hr = device ? E_INVALIDARG : E_POINTER;
        return std::nullopt;
    }
    if (fault_on(StandinTextureFault::Create)) {
        out.hr = E_OUTOFMEMORY;
        return std::nullopt;
    }
    desc = source_desc;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.CPUAccessFlags = 0;
    desc.MiscFlags = D3D11_RESOURCE_MISC_SHARED_KEYEDMUTEX;
    return layout;
}

// A texture's mapping opened on the receiver's `device`; its block comes
// from another process and is validated before use.
SharedTexture::Opened open_mapping(ID3D11Device* device, uint32_t handle, const std::wstring& name,
                                   const std::wstring& lock_name, UINT staging_access) {
    SharedTexture::Opened out;
    if (device_removed(device)) {
        out.hr = DXGI_ERROR_DEVICE_REMOVED;
        return out;
    }
    NamedObject mapping = open_named_mapping(name, FILE_MAP_ALL_ACCESS);
    if (!mapping) {
        out.hr = HRESULT_FROM_WIN32(mapping.error);
        return out;
    }
    MappedView view = map_view(mapping.handle.get(), FILE_MAP_ALL_ACCESS, 0);
    MEMORY_BASIC_INFORMATION info{};
    if (!view || VirtualQuery(view.get(), &info, sizeof(info)) != sizeof(info)) {
        out.hr = HRESULT_FROM_WIN32(GetLastError());
        return out;
    }
    // Validate a copy, then use only it.
    if (info.RegionSize < kPixelOffset) {
        out.hr = E_INVALIDARG;
        return out;
    }
    StandinBlock b;
    std::memcpy(&b, view.get(), sizeof(b));
    auto layout = texture_layout(b.format, b.width, b.height);
    if (b.magic != kBlockMagic || !layout || layout->rowBytes != b.rowBytes || layout->rows != b.rows ||
        kPixelOffset + layout->bytes() > info.RegionSize) {
        out.hr = E_INVALIDARG;
        return out;
    }
    NamedObject lock = open_named_mutex(lock_name, SYNCHRONIZE | MUTEX_MODIFY_STATE);
    if (!lock) {
        out.hr = HRESULT_FROM_WIN32(lock.error);
        return out;
    }
    const CD3D11_TEXTURE2D_DESC desc(static_cast<DXGI_FORMAT>(b.format), b.width, b.height, 1, 1, b.bindFlags,
                                     D3D11_USAGE_DEFAULT, 0, 1, 0, D3D11_RESOURCE_MISC_SHARED_KEYEDMUTEX);
    D3D11_TEXTURE2D_DESC sd = staging_desc(desc, staging_access);
    ComPtr<ID3D11Texture2D> staging;
    if (FAILED(out.hr = device->CreateTexture2D(&sd, nullptr, &staging))) return out;
    out.texture = std::make_unique<StandinSharedTexture>(handle, desc, *layout, std::move(mapping.handle),
                                                         std::move(view), std::move(lock.handle), std::move(staging),
                                                         ComPtr<ID3D11Device>(device));
    return out;
}

// Either side of a named texture may write it or read it.
constexpr UINT kNamedStagingAccess = D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE;

}  // namespace

SharedTexture::Created standin_create(ID3D11Device* device, const D3D11_TEXTURE2D_DESC& source_desc) {
    SharedTexture::Created out;
    D3D11_TEXTURE2D_DESC desc{};
    const auto layout = creatable(device, source_desc, desc, out);
    if (!layout) return out;
    const uint64_t total = kPixelOffset + layout->bytes();
    UniqueHandle mapping;
    uint32_t handle = 0;
    for (int attempt = 0; attempt < 32 && !mapping; ++attempt) {
        const uint32_t candidate = next_handle_candidate();
        NamedObject m = create_named_mapping(standin_texture_name(candidate), total);
        if (!m) {
            out.hr = HRESULT_FROM_WIN32(m.error);
            return out;
        }
        if (m.existed) continue;
        mapping = std::move(m.handle);
        handle = candidate;
    }
    if (!mapping) {
        out.failedStep = SharedTextureStep::GetHandle;
        out.hr = HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);
        return out;
    }
    return finish_create(device, desc, *layout, handle, std::move(mapping), standin_texture_lock_name(handle),
                         D3D11_CPU_ACCESS_READ);
}

SharedTexture::Opened standin_open(ID3D11Device* device, uint32_t handle) {
    if (!device || handle == 0) return {nullptr, device ? E_INVALIDARG : E_POINTER};
    return open_mapping(device, handle, standin_texture_name(handle), standin_texture_lock_name(handle),
                        D3D11_CPU_ACCESS_WRITE);
}

SharedTexture::Created standin_create_named(ID3D11Device* device, const D3D11_TEXTURE2D_DESC& source_desc,
                                            const std::wstring& name) {
    SharedTexture::Created out;
    D3D11_TEXTURE2D_DESC desc{};
    const auto layout = creatable(device, source_desc, desc, out);
    if (!layout) return out;
    NamedObject m = create_named_mapping(name, kPixelOffset + layout->bytes());
    if (!m || m.existed) {
        out.failedStep = SharedTextureStep::GetHandle;
        out.hr = HRESULT_FROM_WIN32(m ? ERROR_ALREADY_EXISTS : m.error);
        return out;
    }
    return finish_create(device, desc, *layout, 0, std::move(m.handle), standin_named_texture_lock_name(name),
                         kNamedStagingAccess);
}

SharedTexture::Opened standin_open_named(ID3D11Device* device, const std::wstring& name) {
    if (!device || name.empty()) return {nullptr, device ? E_INVALIDARG : E_POINTER};
    return open_mapping(device, 0, name, standin_named_texture_lock_name(name), kNamedStagingAccess);
}

bool standin_remove_receiver_device(uint32_t handle) {
    NamedObject mapping = open_named_mapping(standin_texture_name(handle), FILE_MAP_ALL_ACCESS);
    if (!mapping) return false;
    MappedView view = map_view(mapping.handle.get(), FILE_MAP_ALL_ACCESS, sizeof(StandinBlock));
    NamedObject lock = open_named_mutex(standin_texture_lock_name(handle), SYNCHRONIZE | MUTEX_MODIFY_STATE);
    if (!view || !lock) return false;
    const DWORD r = WaitForSingleObject(lock.handle.get(), 5000);
    if (r != WAIT_OBJECT_0 && r != WAIT_ABANDONED) return false;
    view.as<StandinBlock>()->removeReceiverDevice = 1;
    ReleaseMutex(lock.handle.get());
    return true;
}

void standin_texture_faults_spare_this_module() { g_spared = true; }

UniqueHandle standin_texture_fault(StandinTextureFault fault) {
    return create_named_event(standin_texture_fault_name(fault_step(fault)), {.manualReset = true}).handle;
}

}  // namespace qz::backend
