/*
 * Wraps a caller's Direct3D 11 device in an FFmpeg hardware device context, answering null at each
 * failed step instead of throwing.
 */
#include "native/video/d3d11va_device.h"

extern "C" {
#include <libavutil/hwcontext.h>
#include <libavutil/hwcontext_d3d11va.h>
}

namespace qz {

ff::Buffer d3d11va_device(ID3D11Device* device) noexcept {
    if (!device) return nullptr;
    ff::Buffer ref(av_hwdevice_ctx_alloc(AV_HWDEVICE_TYPE_D3D11VA));
    if (!ref) return nullptr;
    auto* context = reinterpret_cast<AVHWDeviceContext*>(ref->data);
    auto* d3d = static_cast<AVD3D11VADeviceContext*>(context->hwctx);
    // The device context releases its device when it is freed.
    device->AddRef();
    d3d->device = device;
    // Returning null destroys ref, which frees the context and the device reference added above.
    if (av_hwdevice_ctx_init(ref.get()) < 0) return nullptr;
    return ref;
}

}  // namespace qz
