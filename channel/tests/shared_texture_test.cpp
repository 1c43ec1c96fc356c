// A frame through SharedTexture, producer device to receiver device, byte
// for byte: NV12 (both planes), packed YUY2 and BGRA, from and into
// staging textures the CPU reaches and default textures it does not, also
// through a second shared texture (one copy between two of them); and the
// bounded wait for a key.
#include "channel/win32/named_objects.h"
#include "channel/object_names.h"
#include "channel/shared_texture.h"
#include "channel/shared_texture_layout.h"
#include "channel/tests/test_d3d.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <thread>

namespace qz {
namespace {

using test::ComPtr;

uint8_t byte_at(uint32_t row, uint32_t col) { return static_cast<uint8_t>(row * 7 + col * 3 + 1); }

struct Case {
    const char* name;
    DXGI_FORMAT format;
    UINT width, height;  // texels
    D3D11_USAGE source, destination;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

ComPtr<ID3D11Texture2D> make_texture(ID3D11Device* device, const Case& c, D3D11_USAGE usage) {
    D3D11_TEXTURE2D_DESC d{c.width, c.height, 1, 1, c.format, {1, 0}, usage, 0, 0, 0};
    if (usage == D3D11_USAGE_STAGING) d.CPUAccessFlags = D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE;
    ComPtr<ID3D11Texture2D> t;
    device->CreateTexture2D(&d, nullptr, t.GetAddressOf());
    return t;
}

// Fills a staging texture by Map (`fill`), or answers whether every byte
// holds the pattern.
bool map_rows(ID3D11DeviceContext* ctx, ID3D11Texture2D* staging, const TextureLayout& layout, bool fill) {
    D3D11_MAPPED_SUBRESOURCE m{};
    if (FAILED(ctx->Map(staging, 0, fill ? D3D11_MAP_WRITE : D3D11_MAP_READ, 0, &m))) return false;
    bool ok = true;
    for (uint32_t r = 0; r < layout.rows; ++r) {
        auto* row = static_cast<uint8_t*>(m.pData) + size_t{r} * m.RowPitch;
        for (uint32_t col = 0; col < layout.rowBytes; ++col) {
            if (fill)
                row[col] = byte_at(r, col);
            else
                ok = ok && row[col] == byte_at(r, col);
        }
    }
    ctx->Unmap(staging, 0);
    return ok;
}

class SharedTextureFrames : public ::testing::TestWithParam<Case> {
protected:
    // The producer's frame in a new shared texture, released with key 1.
    // The frame reaches `source` through a staging upload when the source
    // is not itself one.
    std::unique_ptr<SharedTexture> publish_frame(const test::Device& producer, const TextureLayout& layout) {
        const Case& c = GetParam();
        ComPtr<ID3D11Texture2D> upload = make_texture(producer.device.Get(), c, D3D11_USAGE_STAGING);
        if (!upload || !map_rows(producer.context.Get(), upload.Get(), layout, true)) return nullptr;
        ComPtr<ID3D11Texture2D> source = upload;
        if (c.source != D3D11_USAGE_STAGING) {
            source = make_texture(producer.device.Get(), c, c.source);
            if (!source) return nullptr;
            producer.context->CopyResource(source.Get(), upload.Get());
        }
        D3D11_TEXTURE2D_DESC sd{};
        source->GetDesc(&sd);
        SharedTexture::Created created = SharedTexture::create(producer.device.Get(), sd);
        EXPECT_TRUE(created.texture) << std::hex << created.hr;
        if (!created.texture) return nullptr;
        EXPECT_EQ(created.texture->acquire(0).status, SyncStatus::Acquired);
        EXPECT_EQ(created.texture->copy_from(producer.context.Get(), source.Get()), S_OK);
        producer.context->Flush();
        EXPECT_EQ(created.texture->release(1), S_OK);
        return std::move(created.texture);
    }

    // Opens `handle` on the receiver's device and checks every byte.
    void expect_frame_at_receiver(const test::Device& receiver, uint32_t handle, const TextureLayout& layout) {
        const Case& c = GetParam();
        SharedTexture::Opened opened = SharedTexture::open(receiver.device.Get(), handle);
        ASSERT_TRUE(opened.texture) << std::hex << opened.hr;
        EXPECT_EQ(opened.texture->desc().Format, c.format);
        ComPtr<ID3D11Texture2D> destination = make_texture(receiver.device.Get(), c, c.destination);
        ComPtr<ID3D11Texture2D> readback = destination;
        ASSERT_TRUE(destination);
        ASSERT_EQ(opened.texture->acquire(1).status, SyncStatus::Acquired);
        ASSERT_EQ(opened.texture->copy_to(receiver.context.Get(), destination.Get()), S_OK);
        ASSERT_EQ(opened.texture->release(0), S_OK);
        if (c.destination != D3D11_USAGE_STAGING) {
            readback = make_texture(receiver.device.Get(), c, D3D11_USAGE_STAGING);
            receiver.context->CopyResource(readback.Get(), destination.Get());
        }
        EXPECT_TRUE(map_rows(receiver.context.Get(), readback.Get(), layout, false));
    }
};

TEST_P(SharedTextureFrames, ReachTheReceiverIntact) {
    const auto layout = texture_layout(GetParam().format, GetParam().width, GetParam().height);
    ASSERT_TRUE(layout);
    test::Device producer = test::make_device(), receiver = test::make_device();
    ASSERT_TRUE(producer.device && receiver.device);
    std::unique_ptr<SharedTexture> frame = publish_frame(producer, *layout);
    ASSERT_TRUE(frame);
    expect_frame_at_receiver(receiver, frame->handle(), *layout);
}

// A producer that is handed someone else's shared texture (OBS's encoder
// frames) copies it into its own with one copy.
TEST_P(SharedTextureFrames, CopiedBetweenSharedTexturesReachTheReceiverIntact) {
    const auto layout = texture_layout(GetParam().format, GetParam().width, GetParam().height);
    ASSERT_TRUE(layout);
    test::Device producer = test::make_device(), receiver = test::make_device();
    ASSERT_TRUE(producer.device && receiver.device);
    std::unique_ptr<SharedTexture> handed = publish_frame(producer, *layout);
    ASSERT_TRUE(handed);
    SharedTexture::Opened source = SharedTexture::open(producer.device.Get(), handed->handle());
    ASSERT_TRUE(source.texture);
    SharedTexture::Created own = SharedTexture::create(producer.device.Get(), source.texture->desc());
    ASSERT_TRUE(own.texture);

    ASSERT_EQ(source.texture->acquire_for(1, 1000).status, SyncStatus::Acquired);
    ASSERT_EQ(own.texture->acquire(0).status, SyncStatus::Acquired);
    EXPECT_EQ(own.texture->copy_from(producer.context.Get(), *source.texture), S_OK);
    producer.context->Flush();
    EXPECT_EQ(own.texture->release(1), S_OK);
    EXPECT_EQ(source.texture->release(2), S_OK);
    expect_frame_at_receiver(receiver, own.texture->handle(), *layout);
}

// This tree's backend is the stand-in: its texture is the mapping
// "...SharedTexture.v1.<handle>" with the mutex "<mapping>.Lock", gone with
// the producer's object.
TEST(StandinSharedTexture, HandleNamesItsMappingAndLock) {
    EXPECT_EQ(standin_texture_name(4000000000u), L"Local\\QZLAB.QZVCAM.SharedTexture.v1.4000000000");
    EXPECT_EQ(standin_texture_lock_name(1), L"Local\\QZLAB.QZVCAM.SharedTexture.v1.1.Lock");
    test::Device producer = test::make_device();
    ASSERT_TRUE(producer.device);
    D3D11_TEXTURE2D_DESC d{64, 32, 1, 1, DXGI_FORMAT_B8G8R8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT, 0, 0, 0};
    SharedTexture::Created created = SharedTexture::create(producer.device.Get(), d);
    ASSERT_TRUE(created.texture);
    const uint32_t handle = created.texture->handle();
    EXPECT_TRUE(open_named_mapping(standin_texture_name(handle), FILE_MAP_READ));
    EXPECT_TRUE(open_named_mutex(standin_texture_lock_name(handle)));
    created.texture.reset();
    EXPECT_TRUE(open_named_mapping(standin_texture_name(handle), FILE_MAP_READ).not_found());
}

// NV12 only between staging textures: some runtimes (Wine's llvmpipe) lose
// NV12 contents in every GPU copy.
INSTANTIATE_TEST_SUITE_P(
    Formats, SharedTextureFrames,
    ::testing::Values(
        Case{"NV12_1280x720_staging", DXGI_FORMAT_NV12, 1280, 720, D3D11_USAGE_STAGING, D3D11_USAGE_STAGING},
        Case{"NV12_odd_pitch_staging", DXGI_FORMAT_NV12, 100, 30, D3D11_USAGE_STAGING, D3D11_USAGE_STAGING},
        Case{"packed_YUY2_staging", DXGI_FORMAT_R8G8B8A8_UNORM, 640, 720, D3D11_USAGE_STAGING, D3D11_USAGE_STAGING},
        Case{"BGRA_default_textures", DXGI_FORMAT_B8G8R8A8_UNORM, 320, 240, D3D11_USAGE_DEFAULT, D3D11_USAGE_DEFAULT},
        Case{"BGRA_default_source_staging_destination", DXGI_FORMAT_B8G8R8A8_UNORM, 320, 240, D3D11_USAGE_DEFAULT,
             D3D11_USAGE_STAGING}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SharedTextureSync, AcquireForWaitsForItsKeyWithinTheBound) {
    test::Device device = test::make_device();
    ASSERT_TRUE(device.device);
    SharedTexture::Created created = SharedTexture::create(device.device.Get(), test::bgra_desc(64, 32));
    ASSERT_TRUE(created.texture);
    SharedTexture& producer = *created.texture;
    SharedTexture::Opened opened = SharedTexture::open(device.device.Get(), producer.handle());
    ASSERT_TRUE(opened.texture);

    // The other side asks for key 1 while the producer still holds the
    // texture, and gets it once the producer lets go with that key.
    ASSERT_EQ(producer.acquire(0).status, SyncStatus::Acquired);
    SyncResult waited{SyncStatus::Failed, E_FAIL};
    std::thread other([&] {
        waited = opened.texture->acquire_for(1, 5000);
        if (waited.status == SyncStatus::Acquired) opened.texture->release(2);
    });
    Sleep(50);
    ASSERT_EQ(producer.release(1), S_OK);
    other.join();
    EXPECT_EQ(waited.status, SyncStatus::Acquired);

    // A key nobody releases with: Busy once the bound has passed.
    const ULONGLONG start = GetTickCount64();
    const SyncResult late = producer.acquire_for(7, 100);
    EXPECT_EQ(late.status, SyncStatus::Busy);
    EXPECT_EQ(late.code, static_cast<HRESULT>(WAIT_TIMEOUT));
    EXPECT_GE(GetTickCount64() - start, 90u);
    EXPECT_EQ(producer.acquire_for(2, 100).status, SyncStatus::Acquired);

    // A copy between textures of different sizes is refused.
    SharedTexture::Created other_size = SharedTexture::create(device.device.Get(), test::bgra_desc(32, 32));
    ASSERT_TRUE(other_size.texture);
    ASSERT_EQ(other_size.texture->acquire(0).status, SyncStatus::Acquired);
    EXPECT_EQ(other_size.texture->copy_from(device.context.Get(), producer), E_INVALIDARG);
    EXPECT_EQ(other_size.texture->release(1), S_OK);
    EXPECT_EQ(producer.release(0), S_OK);
}

}  // namespace
}  // namespace qz
