// Entry of Windows test binaries: a helper run when the command line asks
// for one, the tests otherwise.
#include "testkit/helper_registry.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    bool is_helper = false;
    int code = testkit::run_helper_from_command_line(is_helper);
    if (is_helper) return code;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
