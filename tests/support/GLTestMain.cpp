// main() of the test programs that run on GL. Where FX_TEST_QUICK_EXIT is
// set (the zink run), the process leaves as soon as the results are out,
// without its exit handlers: lavapipe may still be compiling a pipeline on
// a thread of its own, and tearing down the context or LLVM under it then
// crashes or waits for minutes after every check has passed.
#include <gtest/gtest.h>

#include "GLTestSupport.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return fxtest::LeaveAfterTests(RUN_ALL_TESTS());
}
