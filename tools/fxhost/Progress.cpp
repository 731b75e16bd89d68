/*
 * Reports rendering progress either as a bar redrawn in place with carriage returns or as a line
 * each interval, then a closing summary. Update stores the clamped frame count and the elapsed
 * time. Finish reports from those stored values. Once finished_ is set, further Update and Finish
 * calls do nothing. Figures builds the shared count, rate and time-left text.
 */
#include "Progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace fxhost {

namespace {

constexpr int kBarCells = 24;

std::string Clock(double seconds) {
    // Negative times show as 0:00; 75.4 s rounds to 75 and prints "1:15".
    const long total = std::lround(std::max(0.0, seconds));
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    return text;
}

// "37/120 frames  14.2 fps  0:06 left"
std::string Figures(int done, int total, double elapsed) {
    // Time left is the remaining frames at the current rate; 37 frames in 2.6 s is 14.2 fps, and
    // 83 more take 5.8 s, shown as 0:06.
    const double fps = elapsed > 0 ? done / elapsed : 0.0;
    char text[96];
    std::snprintf(text, sizeof text, "%d/%d frames  %.1f fps  %s left", done, total, fps,
                  fps > 0 ? Clock((total - done) / fps).c_str() : "-:--");
    return text;
}

}  // namespace

// A total below 1 becomes 1, so the bar's division by total_ cannot divide by zero.
Progress::Progress(std::ostream& stream, Style style, int total, double lineIntervalSeconds)
    : stream_(stream), style_(style), total_(std::max(total, 1)), interval_(lineIntervalSeconds),
      nextLine_(lineIntervalSeconds) {}

void Progress::Update(int done, double elapsedSeconds) {
    if (finished_) return;
    done_ = std::clamp(done, 0, total_);
    elapsed_ = elapsedSeconds;
    if (style_ == Style::Bar) {
        // 37 of 120 frames fill 37 * 24 / 120 = 7 cells.
        const int filled = done_ * kBarCells / total_;
        // Trailing blanks cover a longer previous line.
        stream_ << "\r[" << std::string(size_t(filled), '#') << std::string(size_t(kBarCells - filled), '.') << "] "
                << Figures(done_, total_, elapsedSeconds) << "   " << std::flush;
    } else if (elapsedSeconds >= nextLine_) {
        // The loop below moves the next due time past now, so a long gap between updates prints
        // one line, not a burst.
        stream_ << Figures(done_, total_, elapsedSeconds) << "\n" << std::flush;
        while (nextLine_ <= elapsedSeconds) nextLine_ += interval_;
    }
}

void Progress::Finish() {
    if (finished_) return;
    finished_ = true;
    // Blanks the bar and its figures before the summary is written on the same line.
    if (style_ == Style::Bar) stream_ << "\r" << std::string(kBarCells + 48, ' ') << "\r";
    char text[96];
    std::snprintf(text, sizeof text, "%d/%d frames in %.1f s, %.1f fps", done_, total_, elapsed_,
                  elapsed_ > 0 ? done_ / elapsed_ : 0.0);
    stream_ << text << "\n" << std::flush;
}

}  // namespace fxhost
