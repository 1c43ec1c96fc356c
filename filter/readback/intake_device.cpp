/*
 * Keeps an intake's D3D11 device for as long as the producer's adapter stays the same, and gives
 * the shared steps for making staging stages, polling their queries and recognising a lost
 * texture.
 */
#include "filter/readback/intake_device.h"

#include "channel/win32/d3d_adapter.h"

namespace qz::readback {

IntakeDevice::Outcome IntakeDevice::ensure(LUID luid) {
    if (device_ && luid_.LowPart == luid.LowPart && luid_.HighPart == luid.HighPart) return {};
    // Dropping the old device first means a failed creation leaves none held and a zero LUID, so
    // the next call tries again.
    reset();
    AdapterDevice created =
        create_device_on_adapter(luid, D3D11_CREATE_DEVICE_SINGLETHREADED | D3D11_CREATE_DEVICE_BGRA_SUPPORT);
    if (!created.adapterFound) return {Status::AdapterNotFound, created.hr};
    // A success code without a device is reported as E_FAIL, so CreateFailed carries a failing
    // code.
    if (!created.device || FAILED(created.hr)) return {Status::CreateFailed, FAILED(created.hr) ? created.hr : E_FAIL};
    device_ = std::move(created.device);
    context_ = std::move(created.context);
    ++created_;
    luid_ = luid;
    return {};
}

bool create_staging_stages(ID3D11Device* device, const D3D11_TEXTURE2D_DESC& like,
                           std::array<StageGpu, kStageCount>& stages) {
    const CD3D11_TEXTURE2D_DESC sd(like.Format, like.Width, like.Height, 1, 1, 0, D3D11_USAGE_STAGING,
                                   D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE);
    const D3D11_QUERY_DESC qd{D3D11_QUERY_EVENT, 0};
    for (StageGpu& s : stages) {
        if (FAILED(device->CreateTexture2D(&sd, nullptr, s.texture.ReleaseAndGetAddressOf())) ||
            FAILED(device->CreateQuery(&qd, s.query.ReleaseAndGetAddressOf()))) {
            // Releases the stages already made too, so the caller has all of them or none.
            stages = {};
            return false;
        }
    }
    return true;
}

QueryStatus query_status(ID3D11DeviceContext* context, ID3D11Query* query) noexcept {
    // S_FALSE is itself a success code, so SUCCEEDED could not tell pending from done. As polling
    // does not flush, the copy's commands must be submitted elsewhere.
    const HRESULT hr = context->GetData(query, nullptr, 0, D3D11_ASYNC_GETDATA_DONOTFLUSH);
    return hr == S_OK ? QueryStatus::Done : hr == S_FALSE ? QueryStatus::Pending : QueryStatus::Failed;
}

bool sync_lost(const SyncResult& r) noexcept {
    return r.status == SyncStatus::Abandoned ||
           (r.status == SyncStatus::Failed &&
            (r.code == DXGI_ERROR_DEVICE_REMOVED || r.code == DXGI_ERROR_DEVICE_RESET));
}

void IntakeDevice::reset() noexcept {
    context_.Reset();
    device_.Reset();
    luid_ = {};
}

}  // namespace qz::readback
