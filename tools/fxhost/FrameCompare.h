// Comparing two folders of rendered PNG frames pixel by pixel, for checking
// that two builds of a plugin (or two hosts) draw the same pictures.
#pragma once

#include "FFGLInterface.h"

#include <cstdint>
#include <string>

namespace fxhost {

struct FrameComparison {
    size_t frames = 0;
    FFUInt32 width = 0, height = 0;  // of the first frame
    int tolerance = 0;               // in steps of 1/255
    // The largest difference of any channel of any pixel, and where it is.
    int worst = 0;
    std::string worstFrame;
    FFUInt32 worstX = 0, worstY = 0;  // image coordinates, row 0 at the top
    int worstChannel = 0;             // 0 red .. 3 alpha
    uint8_t worstA = 0, worstB = 0;
    uint64_t valuesCompared = 0;
    uint64_t valuesDiffering = 0;      // by any amount
    uint64_t valuesOverTolerance = 0;  // by more than tolerance
    size_t framesOverTolerance = 0;

    // Whether at most `maxOverPercent` % of the values differ by more than
    // the tolerance (none, by default).
    bool Passed(double maxOverPercent = 0.0) const {
        return valuesOverTolerance == 0 || OverPercent() <= maxOverPercent;
    }
    double OverPercent() const { return valuesCompared ? 100.0 * double(valuesOverTolerance) / double(valuesCompared) : 0.0; }
};

// Compares every *.png of folder a with the file of the same name in folder
// b. Values are compared premultiplied, as the plugin drew them: the files'
// straight alpha would magnify a one-step difference at low alpha. false +
// error text when the folders cannot be compared (missing or extra frames,
// sizes that differ, unreadable files, no frames at all); differences beyond
// the tolerance are not an error, see FrameComparison::Passed.
bool CompareFrameFolders(const std::string& a, const std::string& b, int tolerance, FrameComparison* out,
                         std::string* error);

const char* ChannelName(int channel);

}  // namespace fxhost
