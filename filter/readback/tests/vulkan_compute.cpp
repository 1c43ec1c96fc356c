/*
 * Executes one compute shader on a Vulkan device and returns the texels it wrote. shared() opens
 * the device once per process through open_device and keeps the raw handles in Objects, which
 * every run() then uses. Each run() builds its own buffers, images, pipeline and command buffer,
 * copies the frame in, dispatches, copies the output back and waits on a fence before the CPU
 * reads it. What run() creates sits in Owned, so it is destroyed in reverse order of declaration
 * when run() ends. Failures in run() throw through check(); failures while opening the device come
 * back as text.
 */
#include "filter/readback/tests/vulkan_compute.h"

#include <vulkan/vulkan.h>

#include <cstring>
#include <stdexcept>
#include <utility>

// Vulkan's info structures are written with the designated fields only;
// the others are meant to be zero.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

// Mesa 22.3's software driver (lavapipe) loses one 48-byte block per
// process, however many dispatches run; not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libvulkan_lvp.so\n"; }

namespace qz::readback::testing {
namespace {

// Throws on everything but VK_SUCCESS, so positive status codes count as failures too. VK_TIMEOUT
// is 2, for example, and a fence wait that runs out gives "vkWaitForFences failed: VkResult 2".
void check(VkResult r, const char* step) {
    if (r != VK_SUCCESS) throw std::runtime_error(std::string(step) + " failed: VkResult " + std::to_string(r));
}

// How each kind of device object is made and destroyed.
template <class H>
struct Kind;
// Ties a handle type to its create and destroy functions, so that make() and Owned can be written
// once. The create function's name doubles as the step text in error messages. The specializations
// can be told apart because on 64-bit targets each of these handles is a pointer type of its own.
#define QZ_VK_KIND(H, Create, Destroy)               \
    template <>                                      \
    struct Kind<H> {                                 \
        static constexpr auto create = Create;       \
        static constexpr auto destroy = Destroy;     \
        static constexpr const char* step = #Create; \
    }
QZ_VK_KIND(VkBuffer, vkCreateBuffer, vkDestroyBuffer);
QZ_VK_KIND(VkImage, vkCreateImage, vkDestroyImage);
QZ_VK_KIND(VkImageView, vkCreateImageView, vkDestroyImageView);
QZ_VK_KIND(VkDeviceMemory, vkAllocateMemory, vkFreeMemory);
QZ_VK_KIND(VkShaderModule, vkCreateShaderModule, vkDestroyShaderModule);
QZ_VK_KIND(VkDescriptorSetLayout, vkCreateDescriptorSetLayout, vkDestroyDescriptorSetLayout);
QZ_VK_KIND(VkPipelineLayout, vkCreatePipelineLayout, vkDestroyPipelineLayout);
QZ_VK_KIND(VkDescriptorPool, vkCreateDescriptorPool, vkDestroyDescriptorPool);
QZ_VK_KIND(VkCommandPool, vkCreateCommandPool, vkDestroyCommandPool);
QZ_VK_KIND(VkFence, vkCreateFence, vkDestroyFence);
#undef QZ_VK_KIND
// There is no create or step here, because vkCreateComputePipelines also takes a cache and a
// count, which make() does not pass. A pipeline is therefore created by hand and then given to an
// Owned.
template <>
struct Kind<VkPipeline> {  // made by vkCreateComputePipelines
    static constexpr auto destroy = vkDestroyPipeline;
};

// One device object, destroyed with its owner.
template <class H>
class Owned {
public:
    // An empty owner: its destructor does nothing. HostBuffer and DeviceImage start from this
    // state and fill their members by move assignment.
    Owned() = default;
    // Takes over `h`, which must have been created on `device`; nobody else may destroy it
    // afterwards.
    Owned(VkDevice device, H h) noexcept : device_(device), h_(h) {}
    // The source is left with a null handle, so its destructor does nothing and the object is
    // destroyed once. Declaring the moves also removes the copy operations, which would lead to a
    // double destroy.
    Owned(Owned&& o) noexcept : device_(o.device_), h_(std::exchange(o.h_, VK_NULL_HANDLE)) {}
    Owned& operator=(Owned&& o) noexcept {
        if (this != &o) {
            // The object held so far is destroyed first, while device_ still names the device it
            // was made on. The self-assignment test above keeps this from destroying the very
            // handle about to be taken.
            reset();
            device_ = o.device_;
            h_ = std::exchange(o.h_, VK_NULL_HANDLE);
        }
        return *this;
    }
    ~Owned() { reset(); }
    H get() const noexcept { return h_; }

private:
    void reset() noexcept {
        // The member is nulled in the same step that passes the handle on, so a second reset()
        // finds nothing to destroy.
        if (h_ != VK_NULL_HANDLE) Kind<H>::destroy(device_, std::exchange(h_, VK_NULL_HANDLE), nullptr);
    }
    VkDevice device_ = VK_NULL_HANDLE;
    H h_ = VK_NULL_HANDLE;
};

// Creates one object from its info structure and returns it owned. H has to be named by the
// caller, since it appears in no parameter; Info is deduced and must be the type that H's create
// function takes.
template <class H, class Info>
Owned<H> make(VkDevice device, const Info& info) {
    H h = VK_NULL_HANDLE;
    // On failure this throws before any Owned exists, so a handle that was never created is never
    // destroyed.
    check(Kind<H>::create(device, &info, nullptr, &h), Kind<H>::step);
    return {device, h};
}

}  // namespace

// Plain handles with no destructor: letting an Objects go out of scope closes nothing. After
// open_device has filled it in, it is read through const references.
struct VulkanCompute::Objects {
    VkInstance instance = VK_NULL_HANDLE;
    VkPhysicalDevice physical = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    // Belongs to the device and has no destroy call of its own.
    VkQueue queue = VK_NULL_HANDLE;
    uint32_t queueFamily = 0;
    // Read once when the device is opened, so that allocate() need not query it for each
    // allocation.
    VkPhysicalDeviceMemoryProperties memory{};

    // Memory for `r` of a type with all of `flags`.
    Owned<VkDeviceMemory> allocate(const VkMemoryRequirements& r, VkMemoryPropertyFlags flags) const {
        // Bit i of memoryTypeBits says whether type i suits the resource, and the first type that
        // also has all the flags wins. Take bits 0b110 and flags 6 (host-visible 2 plus coherent
        // 4): type 0 fails the bit test, type 1 with properties 1 fails the flag test, and type 2
        // with properties 6 is chosen. With flags 0 the first permitted type is taken.
        for (uint32_t i = 0; i < memory.memoryTypeCount; ++i)
            if ((r.memoryTypeBits & (1u << i)) && (memory.memoryTypes[i].propertyFlags & flags) == flags)
                return make<VkDeviceMemory>(device,
                                            VkMemoryAllocateInfo{.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO,
                                                                 .allocationSize = r.size,
                                                                 .memoryTypeIndex = i});
        // Reached when no type meets both conditions. A failed allocation from a matching type
        // throws from make() instead; later types are not tried.
        throw std::runtime_error("no memory type for the allocation");
    }
};

namespace {

// A buffer in host-visible, coherent memory, mapped for its lifetime.
struct HostBuffer {
    // Declared before the memory, so it is destroyed after it. Vulkan allows memory to be freed
    // while a buffer is still bound, provided the buffer is not used again except to destroy it.
    Owned<VkBuffer> buffer;
    Owned<VkDeviceMemory> memory;
    void* data = nullptr;

    // `size` must be above zero, as Vulkan does not accept an empty buffer. The members are filled
    // one by one, so if a later step throws, those already made are still destroyed.
    HostBuffer(const VulkanCompute::Objects& o, VkDeviceSize size, VkBufferUsageFlags usage) {
        buffer = make<VkBuffer>(o.device, VkBufferCreateInfo{.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO,
                                                             .size = size,
                                                             .usage = usage,
                                                             .sharingMode = VK_SHARING_MODE_EXCLUSIVE});
        // The size and alignment the driver wants may exceed the size asked for, so the allocation
        // is made from these requirements and not from `size`.
        VkMemoryRequirements r{};
        vkGetBufferMemoryRequirements(o.device, buffer.get(), &r);
        // Host-visible memory can be mapped; coherent memory spares the code explicit flushes
        // after CPU writes and invalidates before CPU reads.
        memory = o.allocate(r, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
        check(vkBindBufferMemory(o.device, buffer.get(), memory.get(), 0), "vkBindBufferMemory");
        // There is no matching unmap: freeing the memory ends the mapping, so `data` is valid just
        // as long as `memory` is.
        check(vkMapMemory(o.device, memory.get(), 0, VK_WHOLE_SIZE, 0, &data), "vkMapMemory");
    }
};

// A 2-D image in device memory with its view.
struct DeviceImage {
    // The view is declared last and thus destroyed first, before the image it refers to.
    Owned<VkImage> image;
    Owned<VkDeviceMemory> memory;
    Owned<VkImageView> view;

    // `usage` must cover everything later done with the image, copies and clears included. The
    // image starts in the undefined layout, so a barrier has to move it to a usable one before its
    // first use.
    DeviceImage(const VulkanCompute::Objects& o, VkFormat format, uint32_t width, uint32_t height,
                VkImageUsageFlags usage) {
        image = make<VkImage>(o.device, VkImageCreateInfo{.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO,
                                                          .imageType = VK_IMAGE_TYPE_2D,
                                                          .format = format,
                                                          .extent = {width, height, 1},
                                                          .mipLevels = 1,
                                                          .arrayLayers = 1,
                                                          .samples = VK_SAMPLE_COUNT_1_BIT,
                                                          .tiling = VK_IMAGE_TILING_OPTIMAL,
                                                          .usage = usage,
                                                          .sharingMode = VK_SHARING_MODE_EXCLUSIVE,
                                                          .initialLayout = VK_IMAGE_LAYOUT_UNDEFINED});
        VkMemoryRequirements r{};
        vkGetImageMemoryRequirements(o.device, image.get(), &r);
        // The CPU never maps an optimally tiled image here, so no property is required and the
        // first type the image permits will do.
        memory = o.allocate(r, 0);
        check(vkBindImageMemory(o.device, image.get(), memory.get(), 0), "vkBindImageMemory");
        // Made after the memory is bound, which Vulkan requires of an image before a view of it
        // can be created.
        view = make<VkImageView>(o.device, VkImageViewCreateInfo{.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO,
                                                                 .image = image.get(),
                                                                 .viewType = VK_IMAGE_VIEW_TYPE_2D,
                                                                 .format = format,
                                                                 .subresourceRange = kWhole});
    }

    // The colour aspect, one mip level from 0 and one layer from 0, which is all these images
    // have. The view, the barriers and the clear share it, so it must follow any change to
    // mipLevels or arrayLayers.
    static constexpr VkImageSubresourceRange kWhole{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
};

// Makes work in `toStage` wait for work in `fromStage`, makes the `fromAccess` writes visible to
// `toAccess`, and changes the layout in between. `from` must be the image's actual layout at that
// point, or undefined when its contents may be thrown away.
void barrier(VkCommandBuffer cb, VkImage image, VkImageLayout from, VkImageLayout to, VkAccessFlags fromAccess,
             VkAccessFlags toAccess, VkPipelineStageFlags fromStage, VkPipelineStageFlags toStage) {
    const VkImageMemoryBarrier b{.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER,
                                 .srcAccessMask = fromAccess,
                                 .dstAccessMask = toAccess,
                                 .oldLayout = from,
                                 .newLayout = to,
                                 .srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED,
                                 .dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED,
                                 .image = image,
                                 .subresourceRange = DeviceImage::kWhole};
    // One image barrier and no others. The queue families are left as ignored because a single
    // queue does all the work, so ownership never changes hands.
    vkCmdPipelineBarrier(cb, fromStage, toStage, 0, 0, nullptr, 0, nullptr, 1, &b);
}

// Zero row length and image height mean that the rows in the buffer are tightly packed. This is
// why the buffers in run() are exactly width x height x 4 bytes, both formats having 4-byte
// texels.
VkBufferImageCopy whole_image(uint32_t width, uint32_t height) {
    return {.bufferOffset = 0,
            .bufferRowLength = 0,
            .bufferImageHeight = 0,
            .imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1},
            .imageOffset = {0, 0, 0},
            .imageExtent = {width, height, 1}};
}

}  // namespace

// Stores a reference, not a copy, so `objects` must outlive this object. shared() sees to that by
// never deleting it.
VulkanCompute::VulkanCompute(const Objects& objects, std::string name)
    : objects_(objects), deviceName_(std::move(name)) {}

namespace {

// Opens the instance and device into `o`; the reason when there is none.
std::string open_device(VulkanCompute::Objects& o, std::string& name) {
    // Asks for 1.1 at instance level; the loop below then checks each device separately, since a
    // device may support less than the instance.
    const VkApplicationInfo app{.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO,
                                .pApplicationName = "nv12_pass_shader_test",
                                .apiVersion = VK_API_VERSION_1_1};
    const VkInstanceCreateInfo ii{.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO, .pApplicationInfo = &app};
    if (VkResult r = vkCreateInstance(&ii, nullptr, &o.instance); r != VK_SUCCESS)
        return "vkCreateInstance failed: VkResult " + std::to_string(r);
    uint32_t count = 0;
    // The usual two calls: the first obtains the count, the second fills the array and writes back
    // how many it stored, to which the vector is then cut. With no devices the loop is skipped and
    // the text below ends in "among 0".
    vkEnumeratePhysicalDevices(o.instance, &count, nullptr);
    std::vector<VkPhysicalDevice> devices(count);
    vkEnumeratePhysicalDevices(o.instance, &count, devices.data());
    devices.resize(count);
    // Lives outside the loop because the name is taken from it afterwards. The loop breaks as soon
    // as a device is chosen, so it then still describes that device.
    VkPhysicalDeviceProperties props{};
    for (VkPhysicalDevice d : devices) {
        vkGetPhysicalDeviceProperties(d, &props);
        if (props.apiVersion < VK_API_VERSION_1_1) continue;  // its block layout rules
        uint32_t families = 0;
        vkGetPhysicalDeviceQueueFamilyProperties(d, &families, nullptr);
        std::vector<VkQueueFamilyProperties> fp(families);
        vkGetPhysicalDeviceQueueFamilyProperties(d, &families, fp.data());
        // Stops at the first family that can compute. A graphics family that also computes
        // qualifies; no dedicated one is sought.
        for (uint32_t i = 0; i < families && !o.physical; ++i)
            if (fp[i].queueFlags & VK_QUEUE_COMPUTE_BIT) {
                o.physical = d;
                o.queueFamily = i;
            }
        if (o.physical) break;
    }
    if (!o.physical) return "no Vulkan 1.1 device with a compute queue among " + std::to_string(count);
    name = props.deviceName;
    vkGetPhysicalDeviceMemoryProperties(o.physical, &o.memory);
    const float priority = 1.0f;
    const VkDeviceQueueCreateInfo qi{.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO,
                                     .queueFamilyIndex = o.queueFamily,
                                     .queueCount = 1,
                                     .pQueuePriorities = &priority};
    // No extensions or optional features are switched on, so a shader that needs one cannot be run
    // on this device.
    const VkDeviceCreateInfo di{
        .sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO, .queueCreateInfoCount = 1, .pQueueCreateInfos = &qi};
    if (VkResult r = vkCreateDevice(o.physical, &di, nullptr, &o.device); r != VK_SUCCESS)
        return "vkCreateDevice on " + name + " failed: VkResult " + std::to_string(r);
    // Index 0 is the one queue requested above. The empty string returned next is what tells
    // shared() that the device is open.
    vkGetDeviceQueue(o.device, o.queueFamily, 0, &o.queue);
    return {};
}

}  // namespace

VulkanCompute* VulkanCompute::shared(std::string& why) {
    // Must be declared before `device`, whose initializer writes to it.
    static std::string reason;
    // The initializer runs once, and the language makes concurrent first calls wait for it. A
    // failure is remembered as well: later calls return null with the same reason and do not try
    // again.
    static VulkanCompute* const device = []() -> VulkanCompute* {
        auto* objects = new Objects;  // kept until the process ends
        std::string name;
        reason = open_device(*objects, name);
        return reason.empty() ? new VulkanCompute(*objects, name) : nullptr;
    }();
    // Assigned on every call, so after a success `why` is empty whatever it held before.
    why = reason;
    return device;
}

// Needs non-zero sizes, non-empty constants and at least width x height x 4 readable bytes at
// `bgra`. Everything it creates is local, so nothing carries over from one dispatch to the next.
std::vector<uint32_t> VulkanCompute::run(const Dispatch& d) {
    const Objects& o = objects_;
    const VkDevice dev = o.device;
    // Widened to 64 bits before multiplying, so large sizes do not wrap at 32 bits. A 1920x1080
    // frame takes 8,294,400 bytes.
    const VkDeviceSize inBytes = VkDeviceSize{d.width} * d.height * 4;
    const VkDeviceSize outBytes = VkDeviceSize{d.outWidth} * d.outHeight * 4;

    HostBuffer upload(o, inBytes, VK_BUFFER_USAGE_TRANSFER_SRC_BIT);
    // No barrier is needed for these CPU writes: submitting the command buffer makes earlier host
    // writes to coherent memory visible to the device.
    std::memcpy(upload.data, d.bgra, inBytes);
    HostBuffer constants(o, d.constants.size(), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT);
    std::memcpy(constants.data, d.constants.data(), d.constants.size());
    HostBuffer download(o, outBytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT);
    DeviceImage input(o, VK_FORMAT_B8G8R8A8_UNORM, d.width, d.height,
                      VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT);
    // Storage for the shader's writes, transfer source for the read-back, and transfer destination
    // for the clear that comes before the dispatch.
    DeviceImage output(o, VK_FORMAT_R32_UINT, d.outWidth, d.outHeight,
                       VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT);

    // codeSize is in bytes although pCode points to 32-bit words, hence size_bytes(): 100 words
    // give 400.
    const Owned<VkShaderModule> module =
        make<VkShaderModule>(dev, VkShaderModuleCreateInfo{.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO,
                                                           .codeSize = d.spirv.size_bytes(),
                                                           .pCode = d.spirv.data()});
    // Binding numbers and types must agree with what the shader declares. The types recur in the
    // pool sizes and the descriptor writes below, so a change here has to be made there too.
    const VkDescriptorSetLayoutBinding bindings[] = {
        {0, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr},
        {1, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr},
        {2, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr},
    };
    const Owned<VkDescriptorSetLayout> setLayout = make<VkDescriptorSetLayout>(
        dev,
        VkDescriptorSetLayoutCreateInfo{
            .sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO, .bindingCount = 3, .pBindings = bindings});
    // Used for both the pipeline layout and the set allocation, which keeps the set compatible
    // with the pipeline it is bound to.
    const VkDescriptorSetLayout layouts[] = {setLayout.get()};
    const Owned<VkPipelineLayout> pipelineLayout = make<VkPipelineLayout>(
        dev, VkPipelineLayoutCreateInfo{
                 .sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO, .setLayoutCount = 1, .pSetLayouts = layouts});
    const VkComputePipelineCreateInfo pi{.sType = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO,
                                         .stage = {.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO,
                                                   .stage = VK_SHADER_STAGE_COMPUTE_BIT,
                                                   .module = module.get(),
                                                   .pName = "main"},
                                         .layout = pipelineLayout.get()};
    VkPipeline rawPipeline = VK_NULL_HANDLE;
    check(vkCreateComputePipelines(dev, VK_NULL_HANDLE, 1, &pi, nullptr, &rawPipeline), "vkCreateComputePipelines");
    // Wrapped after the check, and declared after the pipeline layout, so the pipeline is
    // destroyed first.
    const Owned<VkPipeline> pipeline(dev, rawPipeline);

    // Room for exactly one set with one descriptor of each type; a second allocation would exceed
    // the pool.
    const VkDescriptorPoolSize sizes[] = {{VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 1},
                                          {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 1},
                                          {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1}};
    const Owned<VkDescriptorPool> pool =
        make<VkDescriptorPool>(dev, VkDescriptorPoolCreateInfo{.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO,
                                                               .maxSets = 1,
                                                               .poolSizeCount = 3,
                                                               .pPoolSizes = sizes});
    VkDescriptorSet set = VK_NULL_HANDLE;  // freed with the pool
    const VkDescriptorSetAllocateInfo si{.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO,
                                         .descriptorPool = pool.get(),
                                         .descriptorSetCount = 1,
                                         .pSetLayouts = layouts};
    check(vkAllocateDescriptorSets(dev, &si, &set), "vkAllocateDescriptorSets");
    // No sampler, as a sampled image read with Load needs none. The layout given here must be the
    // one the image is in when the dispatch runs, which the second input barrier brings about.
    const VkDescriptorImageInfo inputInfo{VK_NULL_HANDLE, input.view.get(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    // Vulkan requires storage images to be accessed in the general layout.
    const VkDescriptorImageInfo outputInfo{VK_NULL_HANDLE, output.view.get(), VK_IMAGE_LAYOUT_GENERAL};
    const VkDescriptorBufferInfo constantInfo{constants.buffer.get(), 0, VK_WHOLE_SIZE};
    const VkWriteDescriptorSet writes[] = {
        {.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET,
         .dstSet = set,
         .dstBinding = 0,
         .descriptorCount = 1,
         .descriptorType = VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE,
         .pImageInfo = &inputInfo},
        {.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET,
         .dstSet = set,
         .dstBinding = 1,
         .descriptorCount = 1,
         .descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_IMAGE,
         .pImageInfo = &outputInfo},
        {.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET,
         .dstSet = set,
         .dstBinding = 2,
         .descriptorCount = 1,
         .descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER,
         .pBufferInfo = &constantInfo},
    };
    // Done before the set is bound in the command buffer; updating it after that would invalidate
    // the recording.
    vkUpdateDescriptorSets(dev, 3, writes, 0, nullptr);

    const Owned<VkCommandPool> commands =
        make<VkCommandPool>(dev, VkCommandPoolCreateInfo{.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO,
                                                         .queueFamilyIndex = o.queueFamily});
    VkCommandBuffer cb = VK_NULL_HANDLE;  // freed with the pool
    const VkCommandBufferAllocateInfo ci{.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO,
                                         .commandPool = commands.get(),
                                         .level = VK_COMMAND_BUFFER_LEVEL_PRIMARY,
                                         .commandBufferCount = 1};
    check(vkAllocateCommandBuffers(dev, &ci, &cb), "vkAllocateCommandBuffers");
    const VkCommandBufferBeginInfo bi{.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO,
                                      .flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT};
    check(vkBeginCommandBuffer(cb, &bi), "vkBeginCommandBuffer");

    // The frame into the input texture; the output filled with kUnwritten.
    constexpr auto transfer = VK_PIPELINE_STAGE_TRANSFER_BIT, compute = VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT;
    // The new image holds nothing worth keeping, so the old layout is undefined and there is no
    // earlier access to wait for.
    barrier(cb, input.image.get(), VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0,
            VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, transfer);
    const VkBufferImageCopy inCopy = whole_image(d.width, d.height);
    vkCmdCopyBufferToImage(cb, upload.buffer.get(), input.image.get(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1,
                           &inCopy);
    // Without this the shader could read texels before the copy has written them, or in a layout
    // that does not match the descriptor.
    barrier(cb, input.image.get(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
            VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT, transfer, compute);
    // Goes straight to the general layout, which allows both the clear and the shader's storage
    // writes, so no further change is needed until the read-back.
    barrier(cb, output.image.get(), VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_GENERAL, 0, VK_ACCESS_TRANSFER_WRITE_BIT,
            VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, transfer);
    VkClearColorValue unwritten{};
    // The integer member of the union matches the image's UINT format. A one-channel format takes
    // the first value and ignores the others.
    for (uint32_t& v : unwritten.uint32) v = kUnwritten;
    vkCmdClearColorImage(cb, output.image.get(), VK_IMAGE_LAYOUT_GENERAL, &unwritten, 1, &DeviceImage::kWhole);
    // The layout stays the same; the barrier is there for order. Without it the clear could land
    // after the shader's writes and wipe them out.
    barrier(cb, output.image.get(), VK_IMAGE_LAYOUT_GENERAL, VK_IMAGE_LAYOUT_GENERAL, VK_ACCESS_TRANSFER_WRITE_BIT,
            VK_ACCESS_SHADER_WRITE_BIT, transfer, compute);

    vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline.get());
    vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_COMPUTE, pipelineLayout.get(), 0, 1, &set, 0, nullptr);
    // These are counts of workgroups, not threads. With a local size of 8x8 in the shader, 240x135
    // groups would cover 1920x1080 threads.
    vkCmdDispatch(cb, d.groupsX, d.groupsY, 1);

    // The copy must wait until the shader has finished writing, and needs the image in the
    // transfer source layout.
    barrier(cb, output.image.get(), VK_IMAGE_LAYOUT_GENERAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
            VK_ACCESS_SHADER_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT, compute, transfer);
    const VkBufferImageCopy outCopy = whole_image(d.outWidth, d.outHeight);
    vkCmdCopyImageToBuffer(cb, output.image.get(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, download.buffer.get(), 1,
                           &outCopy);
    // Waiting on the fence alone does not make device writes visible to the CPU. This barrier
    // does, and coherent memory then spares an invalidate.
    const VkBufferMemoryBarrier toHost{.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER,
                                       .srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT,
                                       .dstAccessMask = VK_ACCESS_HOST_READ_BIT,
                                       .srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED,
                                       .dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED,
                                       .buffer = download.buffer.get(),
                                       .offset = 0,
                                       .size = VK_WHOLE_SIZE};
    vkCmdPipelineBarrier(cb, transfer, VK_PIPELINE_STAGE_HOST_BIT, 0, 0, nullptr, 1, &toHost, 0, nullptr);
    check(vkEndCommandBuffer(cb), "vkEndCommandBuffer");

    // Created unsignalled, so the wait below cannot pass before the submitted work is done.
    const Owned<VkFence> done = make<VkFence>(dev, VkFenceCreateInfo{.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO});
    const VkSubmitInfo submit{.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO, .commandBufferCount = 1, .pCommandBuffers = &cb};
    check(vkQueueSubmit(o.queue, 1, &submit, done.get()), "vkQueueSubmit");
    const VkFence fences[] = {done.get()};
    constexpr uint64_t kTimeoutNs = 60'000'000'000;  // a software device's 1080p frame takes well under a second
    // Until this returns, the contents of download.data are not settled. Running out of time is
    // not VK_SUCCESS and so throws like an error.
    check(vkWaitForFences(dev, 1, fences, VK_TRUE, kTimeoutNs), "vkWaitForFences");

    // One element per texel, so the vector's size in bytes equals outBytes. It is a copy because
    // the mapping ends with `download`.
    std::vector<uint32_t> texels(size_t(d.outWidth) * d.outHeight);
    std::memcpy(texels.data(), download.data, outBytes);
    return texels;
}

}  // namespace qz::readback::testing
