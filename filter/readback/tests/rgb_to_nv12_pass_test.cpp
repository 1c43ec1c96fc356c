// The NV12 pass's set-up, retry, logging and stage flow over a scripted
// backend and a fake clock; and the Direct3D 11 backend's set-up on this
// system (where the shader compiler rejects it, one line with its text).
#include "filter/readback/rgb_to_nv12_pass.h"

#include <gtest/gtest.h>

#include <wrl/client.h>

#include <cstring>
#include <string>
#include <vector>

namespace qz::readback {
namespace {

// A test sets results in the script, drives the pass, and reads back how often the pass called its
// backend. The pass owns the backend, which writes its counts through a reference into the script
// held by the fixture. The order of calls is prepare, dispatch, complete_dispatch where a staged
// copy is used, then read_nv12_output. The current time is an argument of prepare and of the read,
// so pauses of seconds are tested without sleeping. The last test replaces the scripted backend
// with the Direct3D 11 one on a real device.
struct Script {
    HRESULT createResult = S_OK;
    std::string compilerText;
    HRESULT readResult = S_OK;
    bool prefersStaged = false;
    int creates = 0;
    int dispatches = 0;
    int stagedDispatches = 0;
};

// Holds a reference because the pass takes ownership of the backend and the test still needs the
// counts. The script must outlive the pass.
class ScriptedBackend final : public Nv12PassBackend {
public:
    explicit ScriptedBackend(Script& s) : s_(s) {}
    const wchar_t* engine() const noexcept override { return L"GPU"; }
    // Counts failed attempts too, and ignores the device and context, which lets the tests pass a
    // made-up device and a null context.
    Created create(ID3D11Device*, ID3D11DeviceContext*, uint32_t, uint32_t) override {
        ++s_.creates;
        return {s_.createResult, s_.compilerText};
    }
    bool dispatch(int, SharedTexture&, const PassColour&) override {
        ++s_.dispatches;
        return true;
    }
    // Asked of the script at each call, so a test can still change it after the fixture has been
    // built.
    bool prefers_staged_copy() const noexcept override { return s_.prefersStaged; }
    bool dispatch_staged(int, ID3D11Texture2D*, const PassColour&) override {
        ++s_.stagedDispatches;
        return true;
    }
    void end_query(int) override {}
    // Always finished, so a read in these tests never has to wait for the GPU.
    QueryStatus query(int) override { return QueryStatus::Done; }
    void flush() override {}
    // Writes a single byte, the number of direct dispatches so far, and leaves the rest of the
    // slot alone. On a scripted failure the slot isn't touched.
    HRESULT read(int, uint8_t* dst) override {
        if (SUCCEEDED(s_.readResult)) dst[0] = uint8_t(s_.dispatches);
        return s_.readResult;
    }
    void release() noexcept override {}

private:
    Script& s_;
};

// Only the dispatch's reference is needed.
class NoTexture final : public SharedTexture {
public:
    NoTexture() : SharedTexture(1, D3D11_TEXTURE2D_DESC{}) {}
    HRESULT copy_from(ID3D11DeviceContext*, ID3D11Texture2D*) noexcept override { return S_OK; }
    HRESULT copy_from(ID3D11DeviceContext*, SharedTexture&) noexcept override { return S_OK; }
    HRESULT copy_to(ID3D11DeviceContext*, ID3D11Texture2D*) noexcept override { return S_OK; }
    Memory held_memory() noexcept override { return {}; }
    bool in_memory() const noexcept override { return false; }

private:
    // Private here, but still reached through the base class. Both calls succeed at once, so no
    // test waits for a key.
    SyncResult acquire_for(uint64_t, uint32_t) noexcept override { return {SyncStatus::Acquired, S_OK}; }
    HRESULT release(uint64_t) noexcept override { return S_OK; }
};

// The order of members matters: the pass takes references to the script and the lines, so they are
// built before it and destroyed after it. The callback captures this, so a fixture must stay where
// it was built.
struct Fixture {
    Script script;
    std::vector<std::wstring> lines;
    RgbToNv12Pass pass{[this](const std::wstring& l) { lines.push_back(l); },
                       std::make_unique<ScriptedBackend>(script)};
    ID3D11Device* device = reinterpret_cast<ID3D11Device*>(0x1000);  // identity only
};

// Attempts fall at 1000, 6000, 11000 and 16000 ms: every failure starts a new pause of 5000 ms,
// and the first three fail.
TEST(RgbToNv12Pass, FailedSetUpLogsTheCompilerTextAndWaitsFiveSeconds) {
    Fixture f;
    f.script.createResult = E_FAIL;
    f.script.compilerText = "error X3000: unsupported";
    EXPECT_FALSE(f.pass.prepare(f.device, nullptr, 640, 360, 1000));
    ASSERT_EQ(f.lines.size(), 1u);
    EXPECT_EQ(f.lines[0], L"RGB_TO_NV12 GPU initialization failed hr=0x80004005 shader=error X3000: unsupported");
    // 4999 ms after the failure: refused without calling the backend or adding a line.
    EXPECT_FALSE(f.pass.prepare(f.device, nullptr, 640, 360, 5999));
    EXPECT_EQ(f.script.creates, 1) << "no retry before 5 s";
    // Exactly 5000 ms after the failure the pause is over, so the limit itself already allows a
    // retry.
    EXPECT_FALSE(f.pass.prepare(f.device, nullptr, 640, 360, 6000));
    EXPECT_EQ(f.script.creates, 2);
    EXPECT_EQ(f.lines.size(), 2u);

    // Without compiler text "n/a"; then a success is logged and kept.
    f.script.compilerText.clear();
    EXPECT_FALSE(f.pass.prepare(f.device, nullptr, 640, 360, 11000));
    EXPECT_EQ(f.lines.back(), L"RGB_TO_NV12 GPU initialization failed hr=0x80004005 shader=n/a");
    f.script.createResult = S_OK;
    EXPECT_TRUE(f.pass.prepare(f.device, nullptr, 640, 360, 16000));
    // Compares the whole line, so a change of wording fails here. The receiver helper in
    // rgb_readback_test.cpp relies on its beginning and on the word "enabled".
    EXPECT_EQ(f.lines.back(),
              L"RGB_TO_NV12 GPU enabled size=640x360 output=NV12 matrix=Rec709 range=limited transfer=preserve-source "
              L"rgb-code-values=preserved chroma=center alpha=black-background staging=3");
    EXPECT_EQ(f.pass.retry_after(), 0u);
    // Same device pointer and size as at 16000, so the pass answers from what it has and the count
    // stays at 4.
    EXPECT_TRUE(f.pass.prepare(f.device, nullptr, 640, 360, 16002));
    EXPECT_EQ(f.script.creates, 4) << "set up once for a device and size";
}

TEST(RgbToNv12Pass, OddOrEmptySizesStayOffSilently) {
    Fixture f;
    // Each pair breaks one dimension only, so width and height are checked separately for odd and
    // for zero. Naming std::pair in the first entry fixes the type of the list.
    for (auto [w, h] : {std::pair{321u, 180u}, {320u, 181u}, {0u, 180u}, {320u, 0u}})
        EXPECT_FALSE(f.pass.prepare(f.device, nullptr, w, h, 1000)) << w << "x" << h;
    EXPECT_EQ(f.script.creates, 0);
    EXPECT_TRUE(f.lines.empty());
    // Only 1 ms after the refusals; a refusal treated as a failed set-up would block this call
    // until 6000.
    EXPECT_TRUE(f.pass.prepare(f.device, nullptr, 320, 180, 1001)) << "no back-off after an odd size";
}

TEST(RgbToNv12Pass, EachNewSerialIsDispatchedOnceAndReadOnce) {
    Fixture f;
    NoTexture shared;
    ASSERT_TRUE(f.pass.prepare(f.device, nullptr, 64, 32, 0));
    // An NV12 frame has 2048 bytes of luma and 1024 of chroma at 64x32, 3072 in all. The pass
    // accepts only that size.
    std::vector<uint8_t> slot(64 * 32 * 3 / 2);
    int64_t ts = 0;
    EXPECT_FALSE(f.pass.read_nv12_output(slot.data(), slot.size(), &ts, 1)) << "nothing dispatched yet";
    f.pass.dispatch(shared, nullptr, {}, 7, 700);
    // The same serial 7 again: the pass drops it before the backend, so the count stays at 1.
    f.pass.dispatch(shared, nullptr, {}, 7, 700);
    EXPECT_EQ(f.script.dispatches, 1);
    // 3071 bytes are refused without using up the frame, which the next call still gets.
    EXPECT_FALSE(f.pass.read_nv12_output(slot.data(), slot.size() - 1, &ts, 1)) << "wrong slot size";
    ASSERT_TRUE(f.pass.read_nv12_output(slot.data(), slot.size(), &ts, 1));
    EXPECT_EQ(ts, 700);
    EXPECT_FALSE(f.pass.read_nv12_output(slot.data(), slot.size(), &ts, 1)) << "read once";
    // Two frames before a read: only the newer reaches the relay.
    f.pass.dispatch(shared, nullptr, {}, 8, 800);
    f.pass.dispatch(shared, nullptr, {}, 9, 900);
    // Serial 8 is skipped, not queued: the read gives 900, and the one after it finds nothing.
    ASSERT_TRUE(f.pass.read_nv12_output(slot.data(), slot.size(), &ts, 1));
    EXPECT_EQ(ts, 900);
    EXPECT_FALSE(f.pass.read_nv12_output(slot.data(), slot.size(), &ts, 1));

    // A failed read drops the frame and is logged at most every 5 s.
    f.script.readResult = E_FAIL;
    f.pass.dispatch(shared, nullptr, {}, 10, 1000);
    EXPECT_FALSE(f.pass.read_nv12_output(slot.data(), slot.size(), &ts, 100));
    f.pass.dispatch(shared, nullptr, {}, 11, 1100);
    // 100 ms after the first failure, so within the 5 s: the read fails again but adds no line.
    EXPECT_FALSE(f.pass.read_nv12_output(slot.data(), slot.size(), &ts, 200));
    int mapLines = 0;
    // Counts exact matches only, as the line from the successful set-up is in the list too.
    for (const auto& l : f.lines) mapLines += l == L"RGB_TO_NV12 readback Map failed hr=0x80004005";
    EXPECT_EQ(mapLines, 1);

    f.pass.release_pass();
    EXPECT_FALSE(f.pass.set_up());
    EXPECT_EQ(f.pass.dispatches(), 0u);
}

// A CPU backend takes the frame from the intake's RGB stage once the key
// is released: nothing of the pass runs under the key then.
TEST(RgbToNv12Pass, StagedCopyIsConvertedAfterTheRelease) {
    Fixture f;
    f.script.prefersStaged = true;
    NoTexture shared;
    ASSERT_TRUE(f.pass.prepare(f.device, nullptr, 64, 32, 0));
    auto* rgbStage = reinterpret_cast<ID3D11Texture2D*>(0x2000);  // identity only
    // Returns true although no conversion has run: the frame is only noted for
    // complete_dispatch().
    EXPECT_TRUE(f.pass.dispatch(shared, rgbStage, {}, 3, 300));
    EXPECT_EQ(f.script.dispatches + f.script.stagedDispatches, 0) << "nothing under the key";
    f.pass.complete_dispatch();
    // The conversion happens here, from the stage, and the timestamp 300 given to dispatch() comes
    // out with the read below.
    EXPECT_EQ(f.script.stagedDispatches, 1);
    std::vector<uint8_t> slot(64 * 32 * 3 / 2);
    int64_t ts = 0;
    ASSERT_TRUE(f.pass.read_nv12_output(slot.data(), slot.size(), &ts, 1));
    EXPECT_EQ(ts, 300);
    // Without an RGB stage (no RGB32 demand) the frame comes from the
    // shared texture under the key.
    EXPECT_TRUE(f.pass.dispatch(shared, nullptr, {}, 4, 400));
    EXPECT_EQ(f.script.dispatches, 1);
    // Nothing is left to complete, since the frame was converted in dispatch() itself; the staged
    // count stays at 1.
    f.pass.complete_dispatch();
    EXPECT_EQ(f.script.stagedDispatches, 1);
}

// The Direct3D 11 pass on this system's device: set up, or (where the
// compiler refuses the shader) one failure line carrying the compiler's
// text, and no new attempt within 5 s.
TEST(RgbToNv12Pass, Direct3D11SetUpOnThisSystem) {
    Microsoft::WRL::ComPtr<ID3D11Device> device;
    Microsoft::WRL::ComPtr<ID3D11DeviceContext> context;
    ASSERT_HRESULT_SUCCEEDED(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0,
                                               D3D11_SDK_VERSION, device.GetAddressOf(), nullptr,
                                               context.GetAddressOf()));
    std::vector<std::wstring> lines;
    RgbToNv12Pass pass([&](const std::wstring& l) { lines.push_back(l); }, make_d3d11_nv12_pass());
    const bool ready = pass.prepare(device.Get(), context.Get(), 64, 32, 1000);
    // Success and failure both log exactly one line, and it decides which of the two sets of
    // checks applies.
    ASSERT_EQ(lines.size(), 1u);
    if (ready) {
        EXPECT_EQ(lines[0].rfind(L"RGB_TO_NV12 GPU enabled size=64x32 ", 0), 0u) << lines[0].c_str();
        return;
    }
    printf("[ figure ] %ls\n", lines[0].c_str());
    EXPECT_EQ(lines[0].rfind(L"RGB_TO_NV12 GPU initialization failed hr=0x", 0), 0u);
    EXPECT_EQ(lines[0].find(L"shader=n/a"), std::wstring::npos) << "the compiler's text is logged";
    // 2000 ms after the failure at 1000, so still within the pause: no second attempt, no second
    // line.
    EXPECT_FALSE(pass.prepare(device.Get(), context.Get(), 64, 32, 3000));
    EXPECT_EQ(lines.size(), 1u);
}

}  // namespace
}  // namespace qz::readback
