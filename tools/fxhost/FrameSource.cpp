// Input frames: the synthetic performer, a still image, or a video decoded by
// the ffmpeg command; all at the render size and premultiplied.
#include "ChildProcess.h"
#include "ImageIO.h"
#include "SyntheticPerformer.h"
#include "Utf8Path.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sstream>

namespace fxhost {

namespace {

std::string SizeText(FFUInt32 width, FFUInt32 height) {
    return std::to_string(width) + ":" + std::to_string(height);
}

bool CheckReadable(const std::string& path, std::string* error) {
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(PathFromUtf8(path), ignored)) {
        *error = "input file " + path + " does not exist";
        return false;
    }
    return true;
}

}  // namespace

bool IsStillImagePath(const std::string& path) {
    std::string extension = Utf8FromPath(PathFromUtf8(path).extension());
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    for (const char* still : {".png", ".jpg", ".jpeg", ".bmp", ".tif", ".tiff", ".webp", ".tga", ".ppm", ".pgm"})
        if (extension == still) return true;
    return false;
}

bool ReadImage(const std::string& path, FFUInt32 width, FFUInt32 height, Image* out, std::string* error) {
    if (!CheckReadable(path, error)) return false;
    const std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin",
                                           "-i", path, "-frames:v", "1", "-vf", "scale=" + SizeText(width, height),
                                           "-f", "rawvideo", "-pix_fmt", "rgba", "pipe:1"};
    auto decoder = ChildProcess::Start(argv, ChildProcess::Pipe::FromChild, error);
    if (!decoder) return false;
    out->width = width;
    out->height = height;
    out->rgba.assign(size_t(width) * height * 4, 0);
    const bool read = decoder->ReadExact(out->rgba.data(), out->rgba.size());
    const int status = decoder->Finish();
    if (!read || status != 0) {
        *error = "cannot decode " + path + " with ffmpeg";
        return false;
    }
    Premultiply(&out->rgba);
    return true;
}

FrameSource::FrameSource() = default;

FrameSource::~FrameSource() { Close(); }

bool FrameSource::Open(const std::string& input, FFUInt32 width, FFUInt32 height, double fps, std::string* error) {
    Close();
    width_ = width;
    height_ = height;
    fps_ = fps;
    if (input == "synthetic") {
        kind_ = Kind::Synthetic;
        return true;
    }
    if (IsStillImagePath(input)) {
        Image image;
        if (!ReadImage(input, width, height, &image, error)) return false;
        still_ = std::move(image.rgba);
        kind_ = Kind::Still;
        return true;
    }
    if (!CheckReadable(input, error)) return false;
    std::ostringstream rate;
    rate.precision(10);
    rate << fps;
    // Looped, resampled to our frame rate so that it plays at its own speed.
    const std::vector<std::string> argv = {
        "ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-stream_loop", "-1", "-i", input,
        "-vf", "fps=" + rate.str() + ",scale=" + SizeText(width, height), "-an", "-f", "rawvideo",
        "-pix_fmt", "rgba", "pipe:1"};
    decoder_ = ChildProcess::Start(argv, ChildProcess::Pipe::FromChild, error);
    if (!decoder_) return false;
    kind_ = Kind::Video;
    return true;
}

bool FrameSource::Next(int frameIndex, std::vector<uint8_t>* rgba, std::string* error) {
    switch (kind_) {
    case Kind::Synthetic:
        RenderPerformer(frameIndex, fps_, width_, height_, rgba);
        return true;
    case Kind::Still:
        *rgba = still_;
        return true;
    case Kind::Video:
        rgba->resize(size_t(width_) * height_ * 4);
        if (!decoder_->ReadExact(rgba->data(), rgba->size())) {
            *error = "cannot decode input frame " + std::to_string(frameIndex) + " (ffmpeg ended)";
            return false;
        }
        Premultiply(rgba);
        return true;
    case Kind::None:
        break;
    }
    *error = "no input is open";
    return false;
}

void FrameSource::Close() {
    if (decoder_) decoder_->Terminate();
    decoder_.reset();
    still_.clear();
    kind_ = Kind::None;
}

}  // namespace fxhost
