// The C interface's records seen alike by C and C++.
#include "native/include/qzvcam_native.h"

#include <gtest/gtest.h>

// Declared by hand because the header does not carry it; C linkage makes the name match the
// function compiled as C.
extern "C" size_t qz_c_record_size(int which);

TEST(NativeHeader, CAndCppAgreeOnEveryRecord) {
    const size_t cpp[] = {sizeof(DeviceSettings), sizeof(InstanceUsage), sizeof(AppEntry),
                          sizeof(MediaLayout),    sizeof(MediaInfo),     sizeof(FrameInfo)};
    const size_t expected[] = {532, 12, 528, 24, 24, 32};
    // The index ties three lists together: both arrays must keep the order of the cases in
    // qz_c_record_size, which returns 0 for an index it does not know.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(qz_c_record_size(i), expected[i]) << "record " << i;
        EXPECT_EQ(cpp[i], expected[i]) << "record " << i;
    }
}
