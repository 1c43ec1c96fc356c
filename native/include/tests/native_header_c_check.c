/* The C interface compiled as C11: the header's layout asserts hold for a C
 * compiler too, and the sizes it sees are handed to the C++ test. */
#include "native/include/qzvcam_native.h"

size_t qz_c_record_size(int which) {
    switch (which) {
        case 0: return sizeof(DeviceSettings);
        case 1: return sizeof(InstanceUsage);
        case 2: return sizeof(AppEntry);
        case 3: return sizeof(MediaLayout);
        case 4: return sizeof(MediaInfo);
        case 5: return sizeof(FrameInfo);
        default: return 0;
    }
}
