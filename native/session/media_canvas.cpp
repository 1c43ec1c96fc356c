#include "native/session/media_canvas.h"

#include "native/media/media_error.h"
#include "native/session/media_texts.h"

#include <dxgi.h>

namespace qz {
namespace {

using Microsoft::WRL::ComPtr;

// The adapter behind the device (the header's LUID is written from it).
void check_adapter(ID3D11Device* device) {
    ComPtr<IDXGIDevice> dxgi;
    ComPtr<IDXGIAdapter> adapter;
    DXGI_ADAPTER_DESC desc{};
    HRESULT hr = device->QueryInterface(IID_PPV_ARGS(&dxgi));
    if (SUCCEEDED(hr)) hr = dxgi->GetAdapter(&adapter);
    if (SUCCEEDED(hr)) hr = adapter->GetDesc(&desc);
    check_hr(hr, "查询输出适配器");
}

}  // namespace

std::unique_ptr<MediaCanvas> MediaCanvas::create(uint32_t instance, const LayoutFields& layout, ChannelProducer& header,
                                                 bool stopped) {
    auto canvas = std::make_unique<MediaCanvas>();
    canvas->width = uint32_t(layout.width);
    canvas->height = uint32_t(layout.height);
    canvas->fps = uint32_t(layout.fps);
    canvas->layout = layout;
    canvas->backend = create_canvas_backend(canvas->width, canvas->height);
    if (!header.reinitialize(file_input_header_init(instance, canvas->width, canvas->height, canvas->fps)) && !stopped)
        throw MediaError(media_text::kChannelFailed);
    check_adapter(canvas->backend->device());
    header.attach_device(canvas->backend->device());
    canvas->counterFrequency = header.qpc_frequency();
    return canvas;
}

}  // namespace qz
