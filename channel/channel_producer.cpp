#include "channel/channel_producer.h"

#include "channel/win32/d3d_adapter.h"

namespace qz {

int64_t ChannelProducer::now_qpc() noexcept {
    LARGE_INTEGER c{};
    QueryPerformanceCounter(&c);
    return c.QuadPart;
}

std::unique_ptr<ChannelProducer> ChannelProducer::create(const ChannelHeaderInit& init, DWORD* error) {
    std::unique_ptr<ChannelProducer> p(new ChannelProducer());
    p->mapping_ = ChannelHeaderMapping::create(static_cast<uint32_t>(init.format), init.index);
    if (!p->mapping_.valid()) {
        if (error) *error = p->mapping_.error();
        return nullptr;
    }
    LARGE_INTEGER f{};
    QueryPerformanceFrequency(&f);
    p->frequency_ = f.QuadPart > 0 ? f.QuadPart : 1;
    p->pid_ = GetCurrentProcessId();
    init_channel_header(*p->header(), init, p->pid_, now_qpc());
    if (error) *error = 0;
    return p;
}

ChannelProducer::~ChannelProducer() {
    if (mapping_.valid()) header_release(*header(), pid_, true);
    texture_.reset();
}

void ChannelProducer::attach_device(ID3D11Device* device) {
    if (!header_owned_by(*header(), pid_)) return;
    if (auto luid = device_adapter_luid(device)) header_set_adapter(*header(), luid->LowPart, luid->HighPart);
    header_set_epoch(*header(), now_qpc());
}

PublishOutcome ChannelProducer::create_shared_texture(ID3D11Device* device, const D3D11_TEXTURE2D_DESC& desc) {
    ChannelHeader& h = *header();
    header_begin_texture(h);
    texture_.reset();
    SharedTexture::Created created = SharedTexture::create(device, desc);
    if (!created.texture) return {PublishResult::Failed, shared_texture_step_text(created.failedStep), created.hr};
    texture_ = std::move(created.texture);
    header_set_texture(h, texture_->handle());
    return {PublishResult::Published, nullptr, S_OK};
}

PublishOutcome ChannelProducer::publish(ID3D11Device* device, ID3D11DeviceContext* context, ID3D11Texture2D* source) {
    D3D11_TEXTURE2D_DESC desc{};
    source->GetDesc(&desc);
    return publish(device, context, source, desc);
}

PublishOutcome ChannelProducer::publish(ID3D11Device* device, ID3D11DeviceContext* context, ID3D11Texture2D* source,
                                        const D3D11_TEXTURE2D_DESC& shared_desc) {
    return publish_with(device, shared_desc, [&](SharedTexture& texture) {
        const HRESULT hr = texture.copy_from(context, source);
        context->Flush();
        return hr;
    });
}

PublishOutcome ChannelProducer::publish_written(ID3D11Device* device, ID3D11DeviceContext* context,
                                                ID3D11Texture2D* staging, const FrameWriter& write) {
    D3D11_TEXTURE2D_DESC desc{};
    staging->GetDesc(&desc);
    return publish_with(device, desc, [&](SharedTexture& texture) {
        if (const SharedTexture::Memory m = texture.held_memory(); m.data) {
            write(m.data, m.rowBytes);
            return S_OK;
        }
        D3D11_MAPPED_SUBRESOURCE mapped{};
        if (HRESULT hr = context->Map(staging, 0, D3D11_MAP_WRITE, 0, &mapped); FAILED(hr)) return hr;
        write(static_cast<uint8_t*>(mapped.pData), mapped.RowPitch);
        context->Unmap(staging, 0);
        const HRESULT hr = texture.copy_from(context, staging);
        context->Flush();
        return hr;
    });
}

PublishOutcome ChannelProducer::publish_with(ID3D11Device* device, const D3D11_TEXTURE2D_DESC& shared_desc,
                                             const std::function<HRESULT(SharedTexture&)>& fill) {
    ChannelHeader& h = *header();
    if (!header_accepts_publish(h, pid_)) return {};
    const int64_t now = now_qpc();
    header_heartbeat(h, now);

    if (!texture_ || header_state(h) != ChannelState::Live) {
        if (PublishOutcome o = create_shared_texture(device, shared_desc); o.result == PublishResult::Failed) return o;
    }
    SharedTexture::Hold hold = texture_->hold(0);
    const SyncResult sync = hold.result();
    switch (sync.status) {
        case SyncStatus::Abandoned: {
            PublishOutcome o = create_shared_texture(device, shared_desc);
            if (o.result != PublishResult::Failed) o.result = PublishResult::Recreated;
            return o;
        }
        case SyncStatus::Busy: header_mutex_missed(h); return {PublishResult::Busy, nullptr, sync.code};
        case SyncStatus::Failed: return {PublishResult::Failed, "获取共享帧锁", sync.code};
        case SyncStatus::Acquired: break;
    }
    const HRESULT hr = fill(*texture_);
    if (SUCCEEDED(hr)) header_frame_published(h, qpc_to_ns(now, frequency_));
    const HRESULT released = hold.release(1);
    if (FAILED(hr)) return {PublishResult::Failed, "发布共享帧", hr};
    if (FAILED(released)) return {PublishResult::Failed, "发布共享帧", released};
    return {PublishResult::Published, nullptr, S_OK};
}

bool ChannelProducer::reinitialize(const ChannelHeaderInit& init) {
    if (!header_accepts_publish(*header(), pid_)) return false;
    texture_.reset();
    init_channel_header(*header(), init, pid_, now_qpc());
    return true;
}

bool ChannelProducer::idle() { return header_idle(*header(), pid_); }

bool ChannelProducer::stop() {
    if (!header_stop(*header(), pid_)) return false;
    texture_.reset();
    return true;
}

bool ChannelProducer::close() {
    if (!close_channel_header(*header(), pid_, now_qpc())) return false;
    texture_.reset();
    return true;
}

}  // namespace qz
