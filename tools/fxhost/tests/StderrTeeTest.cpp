// Standard error passed through the player's tee: every line to the
// observer, and all of the text still to where standard error went.
#include "StderrCapture.h"
#include "StderrTee.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace fxhost {
namespace {

TEST(StderrTee, LinesGoToTheObserverAndTheTextStillGoesOn) {
    StderrCapture capture;  // where standard error went: a file we can read
    std::string error;
    ASSERT_TRUE(capture.Begin(&error)) << error;
    std::mutex mutex;
    std::vector<std::string> lines;
    {
        StderrTee tee;
        ASSERT_TRUE(tee.Begin(
            [&](const std::string& line) {
                std::lock_guard<std::mutex> lock(mutex);
                lines.push_back(line);
            },
            &error))
            << error;
        std::fprintf(stderr, "passes ms: stab 0.100\r\nphysics ");
        std::fflush(stderr);
        std::fprintf(stderr, "ms: 0.2\n\nno line end");
        std::fflush(stderr);
        tee.End();
        tee.End();  // safe twice
    }
    std::fprintf(stderr, "after\n");
    std::string text;
    ASSERT_TRUE(capture.End(&text, &error)) << error;
    EXPECT_EQ(text, "passes ms: stab 0.100\r\nphysics ms: 0.2\n\nno line endafter\n");
    const std::vector<std::string> expected = {"passes ms: stab 0.100", "physics ms: 0.2", "", "no line end"};
    EXPECT_EQ(lines, expected);
}

}  // namespace
}  // namespace fxhost
