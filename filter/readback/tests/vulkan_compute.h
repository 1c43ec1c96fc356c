#pragma once
// Runs one compute shader of the NV12 pass's shape on a Vulkan device, so
// that the host tree can execute the HLSL the filter ships (glslang turns
// it into SPIR-V). The shader's registers, as glslang's --hlsl-iomap with
// the shifts 0, 1, 2 maps them, are bindings of descriptor set 0:
//   0 (t0)  a BGRA texture, B8G8R8A8_UNORM, read with Load
//   1 (u0)  a R32_UINT texture that the shader writes
//   2 (b0)  a constant buffer
// One thread of the caller at a time.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qz::readback::testing {

class VulkanCompute {
public:
    // The process's device: the first with a compute queue, opened on the
    // first call and kept until the process ends; null with `why` set when
    // the machine has none. Never closed: closing the instance makes the
    // loader unload the driver, whose allocations, still referenced from
    // its own data, LeakSanitizer would then report as lost.
    static VulkanCompute* shared(std::string& why);
    VulkanCompute(const VulkanCompute&) = delete;
    VulkanCompute& operator=(const VulkanCompute&) = delete;

    const std::string& device_name() const noexcept { return deviceName_; }

    struct Dispatch {
        std::span<const uint32_t> spirv;  // entry point "main"
        const uint8_t* bgra = nullptr;    // width x height pixels, rows tight
        uint32_t width = 0, height = 0;
        std::span<const std::byte> constants;
        uint32_t outWidth = 0, outHeight = 0;  // the R32_UINT texture, in texels
        uint32_t groupsX = 0, groupsY = 0;
    };
    // The output texture's texels, rows tight, after one dispatch. Every
    // texel starts as kUnwritten. Throws std::runtime_error naming the
    // failed step.
    std::vector<uint32_t> run(const Dispatch& d);

    static constexpr uint32_t kUnwritten = 0xA5A5A5A5u;

    struct Objects;  // the instance, device and queue

private:
    VulkanCompute(const Objects& objects, std::string name);
    const Objects& objects_;
    std::string deviceName_;
};

}  // namespace qz::readback::testing
