// The intake header beside the consumer request: a request block left with
// another layout never stops the intake.
#include "filter/readback/intake_header.h"
#include "channel/channel_header_writer.h"
#include "channel/win32/named_objects.h"
#include "channel/object_names.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

namespace qz {
namespace {

// A request block of another layout makes publish fail, but the intake
// still attaches its camera's header: nothing reads the block, so it must
// not stop the read-back.
TEST(ConsumerRequest, ForeignBlockDoesNotStopTheIntake) {
    const uint32_t index = 3;
    UniqueHandle rm(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 128,
                                       consumer_request_name(index).c_str()));
    MappedView rv(MapViewOfFile(rm.get(), FILE_MAP_ALL_ACCESS, 0, 0, 128));
    ASSERT_TRUE(rv);
    request::initialise_block(*rv.as<request::ConsumerRequestBlock>(), index);
    const uint32_t version2 = 2;
    std::memcpy(rv.as<uint8_t>() + offsetof(request::ConsumerRequestBlock, version), &version2, 4);

    UniqueHandle hm(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kChannelHeaderSize,
                                       channel_header_name(ChannelFormat::RGB32, index).c_str()));
    MappedView hv(MapViewOfFile(hm.get(), FILE_MAP_ALL_ACCESS, 0, 0, kChannelHeaderSize));
    ASSERT_TRUE(hv);
    init_channel_header(*hv.as<ChannelHeader>(), file_input_header_init(index, 64, 32, 30), GetCurrentProcessId(), 1);

    readback::IntakeHeader intake(index, ChannelFormat::RGB32, {});
    intake.configure(64, 32, 30, 1);
    intake.enable();
    EXPECT_NE(intake.attach(), readback::IntakeHeader::Attach::NotReady);
    EXPECT_TRUE(intake.mapped());
    uint32_t version = 0;
    std::memcpy(&version, rv.as<uint8_t>() + offsetof(request::ConsumerRequestBlock, version), 4);
    EXPECT_EQ(version, 2u);  // left alone
}

}  // namespace
}  // namespace qz
