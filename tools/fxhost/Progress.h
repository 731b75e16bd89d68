// Render progress on standard error: a bar redrawn in place on a terminal,
// a plain line every few seconds for a log file.
#pragma once

#include <ostream>

namespace fxhost {

class Progress {
public:
    enum class Style { Bar, Lines };

    // total frames, at least 1; a Lines report writes at most one line per interval.
    Progress(std::ostream& stream, Style style, int total, double lineIntervalSeconds = 5.0);

    // done frames so far, seconds since the first frame began.
    void Update(int done, double elapsedSeconds);
    // Closes the report with a summary line, as of the last update; safe to
    // call more than once. The destructor calls it, so a report left early
    // still ends its line.
    void Finish();
    ~Progress() { Finish(); }

    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

private:
    std::ostream& stream_;
    Style style_;
    int total_;
    double interval_;
    double nextLine_;
    int done_ = 0;
    double elapsed_ = 0.0;
    bool finished_ = false;
};

// Whether this process's standard error is a terminal (per platform).
bool StderrIsTerminal();

}  // namespace fxhost
