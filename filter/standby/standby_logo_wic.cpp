// The standby logo: RT_RCDATA 101 of this module, decoded with WIC.
#include "filter/standby/resources/standby_logo_resource.h"
#include "filter/standby/standby_win.h"
#include "channel/win32/win_handle.h"

#include <objidl.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <cstring>

namespace qz {
namespace {

using Microsoft::WRL::ComPtr;

// The address of this very function identifies the module to search, so the logo is found in the
// DLL that carries this code and not in the host program's executable. The reference count stays
// unchanged, so the handle needs no FreeLibrary.
HMODULE this_module() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&this_module), &module);
    return module;
}

HRESULT last_error_result() {
    const DWORD e = GetLastError();
    // An error code of 0 would convert to S_OK and make a failure look like success, hence E_FAIL.
    return e != 0 ? HRESULT_FROM_WIN32(e) : E_FAIL;
}

// A stream that owns a movable copy of the resource bytes.
HRESULT resource_stream(ComPtr<IStream>& stream) {
    const HMODULE module = this_module();
    HRSRC info =
        FindResourceW(module, MAKEINTRESOURCEW(QZ_STANDBY_LOGO_RESOURCE), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    if (!info) return last_error_result();
    const DWORD size = SizeofResource(module, info);
    HGLOBAL loaded = LoadResource(module, info);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes || size == 0) return last_error_result();
    UniqueHglobal copy(GlobalAlloc(GMEM_MOVEABLE, size));
    if (!copy) return E_OUTOFMEMORY;
    void* dst = GlobalLock(copy.get());
    if (!dst) return E_OUTOFMEMORY;
    std::memcpy(dst, bytes, size);
    GlobalUnlock(copy.get());
    // TRUE hands the memory block to the stream, which frees it on its last release. Ownership
    // passes only on success: after a failure `copy` still holds the block and frees it, so it is
    // freed once on either path.
    const HRESULT hr = CreateStreamOnHGlobal(copy.get(), TRUE, &stream);
    if (SUCCEEDED(hr)) static_cast<void>(copy.release());  // the stream frees it
    return hr;
}

HRESULT decode(IStream* stream, LogoPixels& out) {
    ComPtr<IWICImagingFactory> factory;
    HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory2, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory));
    if (FAILED(hr)) return hr;
    ComPtr<IWICBitmapDecoder> decoder;
    if (FAILED(hr = factory->CreateDecoderFromStream(stream, nullptr, WICDecodeMetadataCacheOnLoad, &decoder)))
        return hr;
    ComPtr<IWICBitmapFrameDecode> frame;
    if (FAILED(hr = decoder->GetFrame(0, &frame))) return hr;
    ComPtr<IWICFormatConverter> converter;
    if (FAILED(hr = factory->CreateFormatConverter(&converter))) return hr;
    if (FAILED(hr = converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr,
                                          0.0, WICBitmapPaletteTypeCustom)))
        return hr;
    UINT w = 0, h = 0;
    if (FAILED(hr = converter->GetSize(&w, &h))) return hr;
    // The upper bound keeps the 32-bit arithmetic below exact: 16384 × 16384 × 4 is 2^30 bytes,
    // which still fits the UINT arguments of CopyPixels.
    if (w == 0 || h == 0 || w > 16384 || h > 16384) return E_UNEXPECTED;
    std::vector<uint8_t> pixels(size_t(w) * h * 4);
    if (FAILED(hr = converter->CopyPixels(nullptr, w * 4, UINT(pixels.size()), pixels.data()))) return hr;
    // `out` is written only after CopyPixels has succeeded, so a failed decode never leaves a size
    // without its pixels.
    out.bgra = std::move(pixels);
    out.width = w;
    out.height = h;
    return S_OK;
}

}  // namespace

HRESULT decode_standby_logo(LogoPixels& out) {
    out = LogoPixels{};
    ComPtr<IStream> stream;
    HRESULT hr = resource_stream(stream);
    if (FAILED(hr)) return hr;
    // COM has to be initialised on this thread before decode calls CoCreateInstance.
    const ComApartment com = initialize_com();
    hr = decode(stream.Get(), out);
    if (FAILED(hr)) out = LogoPixels{};
    return hr;
}

}  // namespace qz
