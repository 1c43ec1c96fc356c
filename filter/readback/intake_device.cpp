#include "filter/readback/intake_device.h"

#include "native/channel/d3d_adapter.h"

namespace qz::readback {

IntakeDevice::Outcome IntakeDevice::ensure(LUID luid) {
    if (device_ && luid_.LowPart == luid.LowPart && luid_.HighPart == luid.HighPart) return {};
    reset();
    AdapterDevice created =
        create_device_on_adapter(luid, D3D11_CREATE_DEVICE_SINGLETHREADED | D3D11_CREATE_DEVICE_BGRA_SUPPORT);
    if (!created.adapterFound) return {Status::AdapterNotFound, created.hr};
    if (!created.device || FAILED(created.hr)) return {Status::CreateFailed, FAILED(created.hr) ? created.hr : E_FAIL};
    device_ = std::move(created.device);
    context_ = std::move(created.context);
    luid_ = luid;
    return {};
}

void IntakeDevice::reset() noexcept {
    context_.Reset();
    device_.Reset();
    luid_ = {};
}

}  // namespace qz::readback
