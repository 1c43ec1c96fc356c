#pragma once
// An intake's device on the producer's adapter, kept across texture
// generations: creating one is the slow part of an open (hundreds of ms on
// a software adapter), and a new texture often follows a failed open at
// once. Single-threaded with BGRA support. Used only by the pump thread.
#include <d3d11.h>
#include <wrl/client.h>

namespace qz::readback {

class IntakeDevice {
public:
    enum class Status { Ready, AdapterNotFound, CreateFailed };
    struct Outcome {
        Status status = Status::Ready;
        HRESULT hr = S_OK;
    };
    // The device of the adapter with `luid`, created unless held already.
    Outcome ensure(LUID luid);
    void reset() noexcept;

    ID3D11Device* device() const noexcept { return device_.Get(); }
    ID3D11DeviceContext* context() const noexcept { return context_.Get(); }
    explicit operator bool() const noexcept { return device_ != nullptr; }

private:
    Microsoft::WRL::ComPtr<ID3D11Device> device_;
    Microsoft::WRL::ComPtr<ID3D11DeviceContext> context_;
    LUID luid_{};
};

}  // namespace qz::readback
