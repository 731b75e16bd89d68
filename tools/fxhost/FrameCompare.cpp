// Frame folders compared pixel by pixel.
#include "FrameCompare.h"

#include "ImageIO.h"
#include "Utf8Path.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace fxhost {

namespace {

// The *.png file names of a folder, sorted.
bool ListFrames(const std::string& folder, std::vector<std::string>* names, std::string* error) {
    // The error_code overloads turn filesystem failures into error text instead of exceptions.
    std::error_code code;
    const std::filesystem::path path = PathFromUtf8(folder);
    if (!std::filesystem::is_directory(path, code)) {
        *error = "frame folder " + folder +
                 (std::filesystem::exists(path, code) ? " is a file, not a folder of PNG frames" : " does not exist");
        return false;
    }
    // The loop stops at the first listing error, which is reported after it.
    for (std::filesystem::directory_iterator it(path, code), end; !code && it != end; it.increment(code)) {
        std::string extension = Utf8FromPath(it->path().extension());
        // The extension is compared in lower case, so "F.PNG" counts. Only regular files are
        // listed.
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        if (extension == ".png" && it->is_regular_file(code)) names->push_back(Utf8FromPath(it->path().filename()));
    }
    if (code) {
        *error = "cannot list " + folder + ": " + code.message();
        return false;
    }
    // Sorting lets FirstMissing use binary_search and sets the order in which frames are compared.
    std::sort(names->begin(), names->end());
    return true;
}

// The first name of `from` that `in` lacks, or empty.
std::string FirstMissing(const std::vector<std::string>& from, const std::vector<std::string>& in) {
    // `in` must be sorted.
    for (const std::string& name : from)
        if (!std::binary_search(in.begin(), in.end(), name)) return name;
    return std::string();
}

}  // namespace

const char* ChannelName(int channel) {
    static const char* const names[] = {"red", "green", "blue", "alpha"};
    return channel >= 0 && channel < 4 ? names[channel] : "?";
}

bool CompareFrameFolders(const std::string& a, const std::string& b, int tolerance, FrameComparison* out,
                         std::string* error) {
    *out = FrameComparison();
    out->tolerance = tolerance;
    std::vector<std::string> namesA, namesB;
    // Folder a is listed first, so its error is reported when both fail.
    if (!ListFrames(a, &namesA, error) || !ListFrames(b, &namesB, error)) return false;
    if (namesA.empty()) {
        *error = "no PNG frames in " + a;
        return false;
    }
    // Both directions are checked, so an extra frame on either side fails, naming the first in
    // sorted order.
    if (const std::string missing = FirstMissing(namesA, namesB); !missing.empty()) {
        *error = missing + " is in " + a + " but not in " + b;
        return false;
    }
    if (const std::string missing = FirstMissing(namesB, namesA); !missing.empty()) {
        *error = missing + " is in " + b + " but not in " + a;
        return false;
    }

    for (const std::string& name : namesA) {
        Image imageA, imageB;
        // Stops at the first unreadable file or size mismatch; `out` then holds the counts up to
        // the previous frame.
        if (!ReadPNG(Utf8FromPath(PathFromUtf8(a) / PathFromUtf8(name)), &imageA, error) ||
            !ReadPNG(Utf8FromPath(PathFromUtf8(b) / PathFromUtf8(name)), &imageB, error))
            return false;
        if (imageA.width != imageB.width || imageA.height != imageB.height) {
            *error = name + " is " + std::to_string(imageA.width) + "x" + std::to_string(imageA.height) + " in " + a +
                     " but " + std::to_string(imageB.width) + "x" + std::to_string(imageB.height) + " in " + b;
            return false;
        }
        // Each pair must match in size, but frames of different names may differ from each other;
        // width and height come from the first one.
        if (out->frames == 0) {
            out->width = imageA.width;
            out->height = imageA.height;
        }
        ++out->frames;
        bool over = false;
        // `i` indexes bytes in RGBA order. At width 100, i = 1206 is pixel 301, so x 1, y 3,
        // channel 2 (blue).
        for (size_t i = 0; i < imageA.rgba.size(); ++i) {
            const int difference = std::abs(int(imageA.rgba[i]) - int(imageB.rgba[i]));
            if (difference == 0) continue;
            ++out->valuesDiffering;
            // The comparison is strict: a difference equal to the tolerance passes, and a
            // tolerance of 0 counts every difference.
            if (difference > tolerance) {
                ++out->valuesOverTolerance;
                over = true;
            }
            // Strict >, so the first place reaching the largest difference is kept, in name order.
            if (difference > out->worst) {
                const size_t pixel = i / 4;
                out->worst = difference;
                out->worstFrame = name;
                out->worstX = FFUInt32(pixel % imageA.width);
                out->worstY = FFUInt32(pixel / imageA.width);
                out->worstChannel = int(i % 4);
                out->worstA = imageA.rgba[i];
                out->worstB = imageB.rgba[i];
            }
        }
        // Counts channel values, four per pixel, which is the base of OverPercent.
        out->valuesCompared += imageA.rgba.size();
        if (over) ++out->framesOverTolerance;
    }
    return true;
}

}  // namespace fxhost
