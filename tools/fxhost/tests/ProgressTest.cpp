// Render progress as a terminal and as a log file see it.
#include "Progress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace fxhost {
namespace {

size_t Count(const std::string& text, char c) { return size_t(std::count(text.begin(), text.end(), c)); }

TEST(Progress, LogGetsAPlainLineEveryIntervalAndASummary) {
    std::ostringstream log;
    {
        Progress progress(log, Progress::Style::Lines, 120, 5.0);
        // 10 frames a second for 12 s: lines at 5 s and 10 s only.
        for (int frame = 1; frame <= 120; ++frame) progress.Update(frame, frame / 10.0);
    }
    const std::string text = log.str();
    EXPECT_EQ(Count(text, '\r'), 0u) << text;
    EXPECT_EQ(text,
              "50/120 frames  10.0 fps  0:07 left\n"
              "100/120 frames  10.0 fps  0:02 left\n"
              "120/120 frames in 12.0 s, 10.0 fps\n");
}

TEST(Progress, LogSkipsMissedIntervalsAfterASlowFrame) {
    std::ostringstream log;
    Progress progress(log, Progress::Style::Lines, 10, 5.0);
    progress.Update(1, 17.0);  // one frame took 17 s: one line, the next at 20 s
    progress.Update(2, 19.0);
    progress.Update(3, 20.0);
    EXPECT_EQ(log.str(), "1/10 frames  0.1 fps  2:33 left\n3/10 frames  0.1 fps  0:47 left\n");
}

TEST(Progress, TerminalBarIsRedrawnInPlaceAndEndsWithOneLine) {
    std::ostringstream terminal;
    Progress progress(terminal, Progress::Style::Bar, 4);
    progress.Update(1, 0.5);
    EXPECT_EQ(Count(terminal.str(), '\n'), 0u);
    EXPECT_NE(terminal.str().find("\r[######..................] 1/4 frames  2.0 fps  0:02 left"), std::string::npos)
        << terminal.str();
    progress.Update(4, 2.0);
    EXPECT_NE(terminal.str().find("\r[########################] 4/4 frames  2.0 fps  0:00 left"), std::string::npos)
        << terminal.str();
    progress.Finish();
    progress.Finish();
    const std::string text = terminal.str();
    EXPECT_EQ(Count(text, '\n'), 1u) << text;
    EXPECT_EQ(text.substr(text.rfind('\r') + 1), "4/4 frames in 2.0 s, 2.0 fps\n");
}

TEST(Progress, ALeftReportStillEndsItsLine) {
    std::ostringstream terminal;
    {
        Progress progress(terminal, Progress::Style::Bar, 100);
        progress.Update(3, 1.0);  // left early, as when a frame fails
    }
    EXPECT_EQ(terminal.str().back(), '\n');
    EXPECT_NE(terminal.str().find("3/100 frames in 1.0 s"), std::string::npos);
}

}  // namespace
}  // namespace fxhost
