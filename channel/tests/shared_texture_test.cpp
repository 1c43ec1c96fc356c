// A frame through SharedTexture, producer device to receiver device, byte
// for byte: NV12 (both planes), packed YUY2 and BGRA, from and into
// staging textures the CPU reaches and default textures it does not, also
// through a second shared texture (one copy between two of them); the
// bounded wait for a key and how a hold of it ends.
#include "channel/win32/named_objects.h"
#include "channel/object_names.h"
#include "channel/shared_texture.h"
#include "channel/shared_texture_layout.h"
#include "channel/tests/test_d3d.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <thread>
#include <utility>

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
    const CD3D11_TEXTURE2D_DESC d(c.format, c.width, c.height, 1, 1, 0, usage,
                                  usage == D3D11_USAGE_STAGING ? D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE : 0);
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
        SharedTexture::Hold hold = created.texture->hold(0);
        EXPECT_TRUE(hold);
        EXPECT_EQ(created.texture->copy_from(producer.context.Get(), source.Get()), S_OK);
        producer.context->Flush();
        EXPECT_EQ(hold.release(1), S_OK);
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
        SharedTexture::Hold hold = opened.texture->hold(1);
        ASSERT_TRUE(hold);
        ASSERT_EQ(opened.texture->copy_to(receiver.context.Get(), destination.Get()), S_OK);
        ASSERT_EQ(hold.release(0), S_OK);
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

    SharedTexture::Hold handed_hold = source.texture->hold_for(1, 1000);
    ASSERT_TRUE(handed_hold);
    SharedTexture::Hold own_hold = own.texture->hold(0);
    ASSERT_TRUE(own_hold);
    EXPECT_EQ(own.texture->copy_from(producer.context.Get(), *source.texture), S_OK);
    producer.context->Flush();
    EXPECT_EQ(own_hold.release(1), S_OK);
    EXPECT_EQ(handed_hold.release(2), S_OK);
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
    const CD3D11_TEXTURE2D_DESC d(DXGI_FORMAT_B8G8R8A8_UNORM, 64, 32, 1, 1, 0);
    SharedTexture::Created created = SharedTexture::create(producer.device.Get(), d);
    ASSERT_TRUE(created.texture);
    const uint32_t handle = created.texture->handle();
    EXPECT_TRUE(open_named_mapping(standin_texture_name(handle), FILE_MAP_READ));
    EXPECT_TRUE(open_named_mutex(standin_texture_lock_name(handle)));
    created.texture.reset();
    EXPECT_TRUE(open_named_mapping(standin_texture_name(handle), FILE_MAP_READ).not_found());
}

// A named texture (a ring a peer names): the side that opens it by name
// writes a frame with key 0 -> 1 and the creator reads it with key 1; the
// name is the stand-in's mapping, with "<name>.Lock", refused while taken
// and gone with the creator.
TEST(NamedSharedTexture, OpenerWritesAndCreatorReadsUnderTheKeyRule) {
    const std::wstring name = L"Global\\QZTest.NamedTexture." + std::to_wstring(GetCurrentProcessId());
    test::Device creator = test::make_device(), opener = test::make_device();
    ASSERT_TRUE(creator.device && opener.device);
    SharedTexture::Created created = SharedTexture::create_named(creator.device.Get(), test::bgra_desc(64, 32), name);
    ASSERT_TRUE(created.texture) << std::hex << created.hr;
    EXPECT_EQ(created.texture->handle(), 0u);
    EXPECT_TRUE(open_named_mapping(name, FILE_MAP_READ));
    EXPECT_TRUE(open_named_mutex(standin_named_texture_lock_name(name)));
    EXPECT_EQ(standin_named_texture_lock_name(name), name + L".Lock");
    const SharedTexture::Created again =
        SharedTexture::create_named(creator.device.Get(), test::bgra_desc(64, 32), name);
    EXPECT_FALSE(again.texture);
    EXPECT_EQ(again.hr, HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS));

    SharedTexture::Opened opened = SharedTexture::open_named(opener.device.Get(), name);
    ASSERT_TRUE(opened.texture) << std::hex << opened.hr;
    EXPECT_EQ(opened.texture->desc().Width, 64u);
    EXPECT_EQ(opened.texture->desc().Format, DXGI_FORMAT_B8G8R8A8_UNORM);
    ComPtr<ID3D11Texture2D> frame;
    const D3D11_TEXTURE2D_DESC fd = test::bgra_desc(64, 32);
    ASSERT_EQ(opener.device->CreateTexture2D(&fd, nullptr, frame.GetAddressOf()), S_OK);
    test::fill(opener.context.Get(), frame.Get(), 64, 32, 5);
    SharedTexture::Hold write = opened.texture->hold(0);
    ASSERT_TRUE(write);
    ASSERT_EQ(opened.texture->copy_from(opener.context.Get(), frame.Get()), S_OK);
    ASSERT_EQ(write.release(1), S_OK);

    SharedTexture::Hold read = created.texture->hold(1);
    ASSERT_TRUE(read);
    ComPtr<ID3D11Texture2D> staging;
    const D3D11_TEXTURE2D_DESC sd = test::bgra_desc(64, 32, D3D11_USAGE_STAGING, D3D11_CPU_ACCESS_READ);
    ASSERT_EQ(creator.device->CreateTexture2D(&sd, nullptr, staging.GetAddressOf()), S_OK);
    ASSERT_EQ(created.texture->copy_to(creator.context.Get(), staging.Get()), S_OK);
    EXPECT_TRUE(test::staging_has(creator.context.Get(), staging.Get(), 64, 32, 5));
    EXPECT_EQ(read.release(0), S_OK);

    opened.texture.reset();
    created.texture.reset();
    EXPECT_TRUE(open_named_mapping(name, FILE_MAP_READ).not_found());
    EXPECT_EQ(SharedTexture::open_named(opener.device.Get(), name).hr, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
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

// A producer's texture and the same texture opened by a receiver, on one
// device.
class SharedTextureSync : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(device.device);
        created = SharedTexture::create(device.device.Get(), test::bgra_desc(64, 32));
        ASSERT_TRUE(created.texture);
        opened = SharedTexture::open(device.device.Get(), created.texture->handle());
        ASSERT_TRUE(opened.texture);
    }
    test::Device device = test::make_device();
    SharedTexture::Created created;
    SharedTexture::Opened opened;
};

TEST_F(SharedTextureSync, HoldForWaitsForItsKeyWithinTheBound) {
    SharedTexture& producer = *created.texture;

    // The other side asks for key 1 while the producer still holds the
    // texture, and gets it once the producer lets go with that key.
    SharedTexture::Hold first = producer.hold(0);
    ASSERT_TRUE(first);
    SyncResult waited{SyncStatus::Failed, E_FAIL};
    std::thread other([&] {
        SharedTexture::Hold hold = opened.texture->hold_for(1, 5000);
        waited = hold.result();
        hold.release(2);
    });
    Sleep(50);
    ASSERT_EQ(first.release(1), S_OK);
    other.join();
    EXPECT_EQ(waited.status, SyncStatus::Acquired);

    // A key nobody releases with: Busy once the bound has passed.
    const ULONGLONG start = GetTickCount64();
    const SharedTexture::Hold late = producer.hold_for(7, 100);
    EXPECT_FALSE(late);
    EXPECT_EQ(late.result().status, SyncStatus::Busy);
    EXPECT_EQ(late.result().code, static_cast<HRESULT>(WAIT_TIMEOUT));
    EXPECT_GE(GetTickCount64() - start, 90u);
    SharedTexture::Hold again = producer.hold_for(2, 100);
    EXPECT_TRUE(again);

    // A copy between textures of different sizes is refused.
    SharedTexture::Created other_size = SharedTexture::create(device.device.Get(), test::bgra_desc(32, 32));
    ASSERT_TRUE(other_size.texture);
    SharedTexture::Hold other_hold = other_size.texture->hold(0);
    ASSERT_TRUE(other_hold);
    EXPECT_EQ(other_size.texture->copy_from(device.context.Get(), producer), E_INVALIDARG);
    EXPECT_EQ(other_hold.release(1), S_OK);
    EXPECT_EQ(again.release(0), S_OK);
}

// A hold ends once: release(next) hands the texture on with next; a hold
// left without release (an early return, an exception) gives it back with
// the key it was taken with, so the other side finds no frame.
TEST_F(SharedTextureSync, AHoldGivesTheTextureBackExactlyOnce) {
    SharedTexture& producer = *created.texture;
    SharedTexture& receiver = *opened.texture;

    { const SharedTexture::Hold dropped = producer.hold(0); }
    EXPECT_FALSE(receiver.hold(1));  // still released with 0: no frame
    {
        SharedTexture::Hold taken = producer.hold(0);
        ASSERT_TRUE(taken);
        SharedTexture::Hold moved = std::move(taken);
        EXPECT_FALSE(taken);
        EXPECT_EQ(moved.release(1), S_OK);
        EXPECT_FALSE(moved);
        EXPECT_EQ(moved.release(1), S_FALSE);  // nothing left to release
        EXPECT_EQ(taken.release(1), S_FALSE);
    }
    EXPECT_FALSE(producer.hold(0));  // handed on with 1, once
    SharedTexture::Hold frame = receiver.hold(1);
    EXPECT_TRUE(frame);
    EXPECT_EQ(frame.release(0), S_OK);
    EXPECT_TRUE(producer.hold(0));
}

}  // namespace
}  // namespace qz
