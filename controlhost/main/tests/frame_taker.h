#pragma once
// Receivers of a camera for the control host's tests and benchmarks: a
// marker of the camera being received from (its "ActiveGraphs" event, which
// the file input's consumer test sees), and a thread that takes every frame
// from the camera's shared texture as the camera filter's read-back does.
#include "channel/channel_header_reader.h"
#include "channel/win32/d3d_adapter.h"
#include "channel/object_names.h"
#include "channel/shared_texture.h"
#include "channel/win32/win_handle.h"
#include "native/session/tests/media_test_support.h"
#include "testkit/wait_until.h"

#include <windows.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace qz::control::test {

// Whoever holds this receives from the camera, as far as the file input's
// consumer test can tell.
class Receiver {
public:
    explicit Receiver(uint32_t camera)
        : marker_(CreateEventW(nullptr, TRUE, FALSE, qz::active_graphs_name(camera).c_str())) {}
    explicit operator bool() const { return bool(marker_); }

private:
    qz::UniqueHandle marker_;
};

// A receiver that takes every frame from the camera's shared texture (key
// 1, then back with key 0), as the camera filter's read-back does, so that
// each publish finds the texture free; on request it keeps a copy of the
// next frame it takes.
class FrameTaker {
public:
    explicit FrameTaker(uint32_t camera) : camera_(camera), marker_(camera), thread_([this] { run(); }) {}
    ~FrameTaker() {
        stop_ = true;
        thread_.join();
    }

    // A copy of a frame taken from now on, or none within `ms`.
    std::optional<qz::BgraImage> next_frame(DWORD ms = 5000) {
        {
            const std::lock_guard lock(mutex_);
            frame_.reset();
            want_ = true;
        }
        std::optional<qz::BgraImage> out;
        testkit::wait_until(
            [&] {
                const std::lock_guard lock(mutex_);
                if (frame_) out = std::move(frame_);
                return out.has_value();
            },
            ms, 5);
        return out;
    }

private:
    void run() {
        qz::AdapterDevice device;
        std::unique_ptr<qz::SharedTexture> texture;
        Microsoft::WRL::ComPtr<ID3D11Texture2D> staging;
        uint32_t handle = 0;
        while (!stop_) {
            const auto h = qz::test::rgb32_header(camera_);
            if (h && qz::header_carries_frames(*h, uint32_t(qz::ChannelFormat::RGB32), camera_)) {
                if (h->sharedHandle != handle) {
                    if (!device.device)
                        device = qz::create_device_on_adapter(LUID{h->adapterLuidLow, h->adapterLuidHigh});
                    texture =
                        device.device ? qz::SharedTexture::open(device.device.Get(), h->sharedHandle).texture : nullptr;
                    handle = texture ? h->sharedHandle : 0;
                    staging.Reset();
                    if (texture) {
                        D3D11_TEXTURE2D_DESC d = texture->desc();
                        d.Usage = D3D11_USAGE_STAGING;
                        d.BindFlags = 0;
                        d.MiscFlags = 0;
                        d.CPUAccessFlags = D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE;
                        device.device->CreateTexture2D(&d, nullptr, &staging);
                    }
                }
                if (qz::SharedTexture::Hold hold = texture ? texture->hold(1) : qz::SharedTexture::Hold()) {
                    const bool copy =
                        want_ && staging && SUCCEEDED(texture->copy_to(device.context.Get(), staging.Get()));
                    hold.release(0);
                    if (copy) keep(device.context.Get(), staging.Get());
                }
            }
            Sleep(2);
        }
    }

    void keep(ID3D11DeviceContext* context, ID3D11Texture2D* staging) {
        D3D11_TEXTURE2D_DESC d;
        staging->GetDesc(&d);
        D3D11_MAPPED_SUBRESOURCE m{};
        if (FAILED(context->Map(staging, 0, D3D11_MAP_READ, 0, &m))) return;
        qz::BgraImage f(d.Width, d.Height);
        for (uint32_t y = 0; y < f.height; ++y)
            std::memcpy(f.row(y), static_cast<const uint8_t*>(m.pData) + size_t(y) * m.RowPitch, f.pitch());
        context->Unmap(staging, 0);
        const std::lock_guard lock(mutex_);
        frame_ = std::move(f);
        want_ = false;
    }

    const uint32_t camera_;
    Receiver marker_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> want_{false};
    std::mutex mutex_;
    std::optional<qz::BgraImage> frame_;
    std::thread thread_;
};

}  // namespace qz::control::test
