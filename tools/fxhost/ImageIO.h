// Pictures in and out: PNG files, video through the ffmpeg command, input
// frame sources and contact sheets. Pixels are RGBA8, rows top-down, and
// premultiplied in memory unless a comment says otherwise.
#pragma once

#include "FFGLInterface.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fxhost {

class ChildProcess;

struct Image {
    FFUInt32 width = 0, height = 0;
    std::vector<uint8_t> rgba;  // premultiplied, rows top-down
};

// Writes an RGBA 8-bit PNG. rgba is premultiplied; the file holds straight alpha.
bool WritePNG(const std::string& path, FFUInt32 width, FFUInt32 height, const uint8_t* rgba, std::string* error);
// Reads a PNG of any kind (grey, RGB, palette, 16-bit, interlaced) into a
// premultiplied 8-bit RGBA image. false + error text naming the file when it
// cannot be read.
bool ReadPNG(const std::string& path, Image* out, std::string* error);

void Premultiply(std::vector<uint8_t>* rgba);
void Unpremultiply(std::vector<uint8_t>* rgba);

// H.264 (yuv420p) mp4 through the ffmpeg command; frames are composited over black.
class VideoWriter {
public:
    VideoWriter();
    ~VideoWriter();
    // ffmpeg's own messages go to standard error only with ffmpegMessages.
    bool Open(const std::string& path, FFUInt32 width, FFUInt32 height, double fps, std::string* error,
              bool ffmpegMessages = false);
    bool Write(const uint8_t* rgba, std::string* error);
    bool Close(std::string* error);  // waits for ffmpeg; false when it failed

private:
    // Where to look when ffmpeg fails.
    std::string Hint() const { return ffmpegMessages_ ? "" : " (--verbose shows ffmpeg's messages)"; }

    std::unique_ptr<ChildProcess> process_;
    std::string path_;
    FFUInt32 width_ = 0, height_ = 0;
    std::vector<uint8_t> frame_;
    bool ffmpegMessages_ = false;
};

// Input frames at the render size: "synthetic" (the dancing performer), a still
// image, or a video file (looped), decoded by the ffmpeg command and scaled.
class FrameSource {
public:
    FrameSource();
    ~FrameSource();
    // ffmpeg's own messages go to standard error only with ffmpegMessages.
    bool Open(const std::string& input, FFUInt32 width, FFUInt32 height, double fps, std::string* error,
              bool ffmpegMessages = false);
    // A camera through ffmpeg: `format` is its input device ("v4l2",
    // "dshow", or "lavfi" for ffmpeg's test sources, read at their own rate
    // as a camera delivers), `device` as ffmpeg names it. Frames come as the
    // device delivers them, scaled to width x height.
    bool OpenCamera(const std::string& format, const std::string& device, FFUInt32 width, FFUInt32 height,
                    std::string* error, bool ffmpegMessages = false);
    // One line saying how an image or video input is changed to fit the
    // render: stretched from its own size, resampled from its own frame rate.
    // Empty when nothing changes or its size and rate are unknown.
    std::string ConversionNote() const;
    // "input ... lasts 1 s (30 frames at 30 fps): the 40 frames play it over
    // again from frame 30" when a video is shorter than `frames`; "" otherwise.
    std::string LoopNote(int frames) const;
    // Frame frameIndex of the source, premultiplied. Frames are read in order.
    bool Next(int frameIndex, std::vector<uint8_t>* rgba, std::string* error);
    void Close();

    enum class Kind { None, Synthetic, Still, Video, Camera };
    Kind GetKind() const { return kind_; }

private:
    Kind kind_ = Kind::None;
    FFUInt32 width_ = 0, height_ = 0;
    double fps_ = 30.0;
    std::string input_;
    FFUInt32 inputWidth_ = 0, inputHeight_ = 0;  // 0: unknown
    double inputFps_ = 0.0;                      // video only; 0: unknown
    double inputSeconds_ = 0.0;                  // video only; 0: unknown
    bool ffmpegMessages_ = false;
    std::vector<uint8_t> still_;
    std::unique_ptr<ChildProcess> decoder_;
};

// Decodes any picture file ffmpeg reads, scaled to exactly width x height,
// into a premultiplied image.
bool ReadImage(const std::string& path, FFUInt32 width, FFUInt32 height, Image* out, std::string* error,
               bool ffmpegMessages = false);

// Box-filters a premultiplied image down by an integer factor (at least 1).
Image Downscale(const Image& image, FFUInt32 factor);

// Two images beside each other, `left` first, a narrow gap between: a
// contact sheet's cell of an input (left) and its frame (right).
Image SideBySide(const Image& left, const Image& right);

// A grid of frames, each downscaled by scaleDivisor, composited over a grey
// checker (to show transparency) on black, written as PNG.
bool WriteContactSheet(const std::string& path, const std::vector<Image>& frames, int columns,
                       FFUInt32 scaleDivisor, std::string* error);

bool IsStillImagePath(const std::string& path);

}  // namespace fxhost
