#pragma once
// RingKeeper: the test camera server's ring, kept in the test's process
// (Wine gives a service no Direct3D). On each request of the server it
// makes the session's three named textures "<base>.Texture.<k>" at the
// hello's size; then takes every frame the client hands over (key 1),
// checks the control block's stamps of that slot, copies the report's
// sample row and gives the slot back (key 0); lets the ring go when the
// session ends. Owner of the two request
// events, its device, the textures and the control block's view. Test-only.
#include "channel/shared_texture.h"
#include "channel/win32/win_handle.h"
#include "obs-plugin/test_camera_server/camera_server_report.h"

#include <d3d11.h>
#include <wrl/client.h>

#include <array>
#include <atomic>
#include <memory>
#include <thread>

namespace camera_server {

class RingKeeper {
public:
    // Serves requests in `report` until destroyed. Test the result.
    explicit RingKeeper(Report& report);
    ~RingKeeper();
    RingKeeper(const RingKeeper&) = delete;
    RingKeeper& operator=(const RingKeeper&) = delete;
    explicit operator bool() const { return wanted_ && ready_ && device_; }

private:
    void run();
    bool make_ring();
    void drop_ring();
    void take_frames();

    struct Stamp {
        uint64_t sequence = 0;
        uint64_t timestamp = 0;
    };
    Report& report_;
    qz::UniqueHandle wanted_;
    qz::UniqueHandle ready_;
    Microsoft::WRL::ComPtr<ID3D11Device> device_;
    qz::UniqueHandle control_;
    qz::MappedView block_;
    std::array<std::unique_ptr<qz::SharedTexture>, 3> ring_;
    std::array<Stamp, 3> last_{};
    std::atomic<bool> running_{true};
    std::thread thread_;
};

}  // namespace camera_server
