// Input frames: the synthetic performer, a still image, or a video decoded by
// the ffmpeg command; all at the render size and premultiplied.
#include "ChildProcess.h"
#include "ImageIO.h"
#include "SyntheticPerformer.h"
#include "Utf8Path.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>

namespace fxhost {

namespace {

// Joins the two sizes as ffmpeg's scale filter expects them, so 1280 and 720 give "1280:720".
std::string SizeText(FFUInt32 width, FFUInt32 height) {
    return std::to_string(width) + ":" + std::to_string(height);
}

// Filesystem errors go into the ignored error_code, so a path that cannot be inspected is reported
// as not existing. Directories are tested first because is_regular_file alone would also call them
// missing.
bool CheckReadable(const std::string& path, std::string* error) {
    std::error_code ignored;
    const std::filesystem::path file = PathFromUtf8(path);
    if (std::filesystem::is_directory(file, ignored)) {
        *error = "input " + path + " is a directory";
        return false;
    }
    if (!std::filesystem::is_regular_file(file, ignored)) {
        *error = "input file " + path + " does not exist";
        return false;
    }
    return true;
}

// ffmpeg's log level: its own messages only when asked for.
const char* LogLevel(bool ffmpegMessages) { return ffmpegMessages ? "warning" : "quiet"; }

// The --verbose hint is added only when ffmpeg's own messages were silenced; when they were shown
// they already explain the failure.
std::string DecodeFailure(const std::string& what, bool ffmpegMessages) {
    return what + (ffmpegMessages ? "" : " (--verbose shows ffmpeg's messages)");
}

// A frame rate as ffprobe writes it, "30000/1001" or "10/1"; 0 when unknown.
double RateFromText(const std::string& text) {
    // "30000/1001" gives about 29.97. A bare "25" fails at the slash and gives 0. "0/0" gives 0
    // because the denominator must be above zero, a test that a NaN denominator also fails.
    double numerator = 0.0, denominator = 0.0;
    char slash = 0;
    std::istringstream in(text);
    if (!(in >> numerator >> slash >> denominator) || slash != '/' || !(denominator > 0.0)) return 0.0;
    return numerator / denominator;
}

// The first video stream's size and average frame rate, through ffprobe;
// false when it cannot tell.
bool ProbeInput(const std::string& path, FFUInt32* width, FFUInt32* height, double* fps, double* seconds) {
    // With csv=p=0, ffprobe prints one bare line for the first video stream, read here as
    // "width,height,rate,duration".
    const std::vector<std::string> argv = {"ffprobe", "-v", "quiet", "-select_streams", "v:0", "-show_entries",
                                           "stream=width,height,avg_frame_rate,duration", "-of", "csv=p=0", path};
    std::string ignored;
    // The child's error text is dropped: a failed probe only leaves the outputs untouched, and
    // callers go on without them.
    auto probe = ChildProcess::Start(argv, ChildProcess::Pipe::FromChild, &ignored);
    if (!probe) return false;
    std::string text;
    char c = 0;
    while (text.size() < 256 && probe->ReadExact(&c, 1) && c != '\n') text += c;
    // Only the first line, at most 256 characters, is read before the child is reaped. A non-zero
    // exit counts as "cannot tell".
    if (probe->Finish() != 0) return false;
    unsigned w = 0, h = 0;
    char rate[64] = {};
    double duration = 0.0;
    // Only width and height are required, and both must be non-zero. "1920,1080,30000/1001,10.01"
    // gives 1920x1080, about 29.97 fps and 10.01 s. With "N/A" as the duration, %lf fails, the
    // duration stays 0 and seconds becomes 0.
    if (std::sscanf(text.c_str(), "%u,%u,%63[^,],%lf", &w, &h, rate, &duration) < 2 || w == 0 || h == 0) return false;
    *width = w;
    *height = h;
    *fps = RateFromText(rate);
    *seconds = duration > 0.0 ? duration : 0.0;
    return true;
}

}  // namespace

// The extension is compared in lower case, so "shot.JPG" counts as a still. A path without an
// extension gives an empty string and is treated as video.
bool IsStillImagePath(const std::string& path) {
    std::string extension = Utf8FromPath(PathFromUtf8(path).extension());
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    for (const char* still : {".png", ".jpg", ".jpeg", ".bmp", ".tif", ".tiff", ".webp", ".tga", ".ppm", ".pgm"})
        if (extension == still) return true;
    return false;
}

// ffmpeg decodes one frame, stretched to exactly width x height, as straight RGBA on its stdout.
// The result is exactly width*height*4 bytes; it fails when fewer arrive or ffmpeg exits non-zero.
bool ReadImage(const std::string& path, FFUInt32 width, FFUInt32 height, Image* out, std::string* error,
               bool ffmpegMessages) {
    if (!CheckReadable(path, error)) return false;
    const std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-loglevel", LogLevel(ffmpegMessages), "-nostdin",
                                           "-i", path, "-frames:v", "1", "-vf", "scale=" + SizeText(width, height),
                                           "-f", "rawvideo", "-pix_fmt", "rgba", "pipe:1"};
    auto decoder = ChildProcess::Start(argv, ChildProcess::Pipe::FromChild, error);
    if (!decoder) return false;
    out->width = width;
    out->height = height;
    // The buffer has its final size before the read, because ReadExact fills exactly rgba.size()
    // bytes.
    out->rgba.assign(size_t(width) * height * 4, 0);
    const bool read = decoder->ReadExact(out->rgba.data(), out->rgba.size());
    // Finish runs even when the read failed, so the child is always reaped before returning.
    const int status = decoder->Finish();
    if (!read || status != 0) {
        *error = DecodeFailure("cannot decode " + path + " with ffmpeg", ffmpegMessages);
        return false;
    }
    Premultiply(&out->rgba);
    return true;
}

FrameSource::FrameSource() = default;

FrameSource::~FrameSource() { Close(); }

// Close resets the kind to None first. Each failure path returns before kind_ is set, so a failed
// Open leaves no usable input.
bool FrameSource::Open(const std::string& input, FFUInt32 width, FFUInt32 height, double fps, std::string* error,
                       bool ffmpegMessages) {
    Close();
    width_ = width;
    height_ = height;
    fps_ = fps;
    input_ = input;
    // "synthetic" is tested before any filesystem check, so a file with that name cannot be opened
    // as input.
    if (input == "synthetic") {
        kind_ = Kind::Synthetic;
        return true;
    }
    if (IsStillImagePath(input)) {
        Image image;
        if (!ReadImage(input, width, height, &image, error, ffmpegMessages)) return false;
        // The probe result is not checked. When ffprobe cannot tell, inputWidth_ stays 0 and
        // ConversionNote says nothing about stretching.
        double ignored = 0.0, noDuration = 0.0;
        ProbeInput(input, &inputWidth_, &inputHeight_, &ignored, &noDuration);
        still_ = std::move(image.rgba);
        kind_ = Kind::Still;
        return true;
    }
    if (!CheckReadable(input, error)) return false;
    // If the probe fails, inputFps_ and inputSeconds_ stay 0, which silences the resampling part
    // of ConversionNote and all of LoopNote.
    ProbeInput(input, &inputWidth_, &inputHeight_, &inputFps_, &inputSeconds_);
    std::ostringstream rate;
    // Ten digits keep a rate such as 30000/1001 close to its value in the fps filter; the default
    // six would write 29.97003.
    rate.precision(10);
    rate << fps;
    // Looped, resampled to our frame rate so that it plays at its own speed.
    const std::vector<std::string> argv = {
        "ffmpeg", "-hide_banner", "-loglevel", LogLevel(ffmpegMessages), "-nostdin", "-stream_loop", "-1", "-i", input,
        "-vf", "fps=" + rate.str() + ",scale=" + SizeText(width, height), "-an", "-f", "rawvideo",
        "-pix_fmt", "rgba", "pipe:1"};
    // The decoder keeps running after Open returns. Next pulls one frame per call from its stdout,
    // and Close terminates it.
    decoder_ = ChildProcess::Start(argv, ChildProcess::Pipe::FromChild, error);
    if (!decoder_) return false;
    ffmpegMessages_ = ffmpegMessages;
    kind_ = Kind::Video;
    return true;
}

// The format goes to ffmpeg's -f and the device to -i. Nothing is probed, so ConversionNote and
// LoopNote return empty text for a camera.
bool FrameSource::OpenCamera(const std::string& format, const std::string& device, FFUInt32 width, FFUInt32 height,
                             std::string* error, bool ffmpegMessages) {
    Close();
    width_ = width;
    height_ = height;
    input_ = device;
    std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-loglevel", LogLevel(ffmpegMessages), "-nostdin"};
    // Test sources come as fast as ffmpeg makes them; -re paces them as a camera.
    if (format == "lavfi") argv.push_back("-re");
    // The input options come after -re because ffmpeg applies them to the next -i.
    for (const std::string& arg : {std::string("-f"), format, std::string("-i"), device, std::string("-vf"),
                                   "scale=" + SizeText(width, height), std::string("-an"), std::string("-f"),
                                   std::string("rawvideo"), std::string("-pix_fmt"), std::string("rgba"),
                                   std::string("pipe:1")})
        argv.push_back(arg);
    decoder_ = ChildProcess::Start(argv, ChildProcess::Pipe::FromChild, error);
    if (!decoder_) return false;
    ffmpegMessages_ = ffmpegMessages;
    kind_ = Kind::Camera;
    return true;
}

// The threshold is 1% of the target rate. 29.97 against 30 differs by 0.03 < 0.3, so no note is
// given. 24 resampled to 30 gives "each of its frames shown about 1.25 times". 60 resampled to 30
// gives lround(100*(1-0.5)) = 50% left out.
std::string FrameSource::ConversionNote() const {
    if (kind_ != Kind::Still && kind_ != Kind::Video) return "";
    std::vector<std::string> changes;
    if (inputWidth_ && (inputWidth_ != width_ || inputHeight_ != height_))
        changes.push_back("stretched from " + std::to_string(inputWidth_) + "x" + std::to_string(inputHeight_) +
                          " to " + std::to_string(width_) + "x" + std::to_string(height_) + " (--size)");
    if (kind_ == Kind::Video && inputFps_ > 0.0 && std::abs(inputFps_ - fps_) > 0.01 * fps_) {
        std::ostringstream rates;
        rates.precision(3);
        rates << "resampled from " << inputFps_ << " to " << fps_ << " fps (--fps)";
        if (fps_ > inputFps_) {
            std::ostringstream times;
            times.precision(3);
            times << fps_ / inputFps_;
            rates << ", each of its frames shown about " << times.str() << " times";
        }
        else
            rates << ", about " << std::lround(100.0 * (1.0 - fps_ / inputFps_)) << "% of its frames left out";
        changes.push_back(rates.str());
    }
    if (changes.empty()) return "";
    // There are at most two changes (size, then rate), joined with "and".
    std::string note = "fxhost: input " + input_ + " is " + changes[0];
    if (changes.size() > 1) note += " and " + changes[1];
    return note;
}

// perLoop is the number of output frames in one pass of the clip: 10.01 s at 30 fps gives
// lround(300.3) = 300. A 450-frame run then reports a replay from frame 300. max keeps a very
// short clip at one frame or more.
std::string FrameSource::LoopNote(int frames) const {
    if (kind_ != Kind::Video || !(inputSeconds_ > 0.0)) return "";
    const long perLoop = std::max(1L, std::lround(inputSeconds_ * fps_));
    if (frames <= perLoop) return "";
    std::ostringstream note;
    note.precision(3);
    note << "fxhost: input " << input_ << " lasts " << inputSeconds_ << " s (" << perLoop << " frames at " << fps_
         << " fps): the " << frames << " frames play it over again from frame " << perLoop;
    return note.str();
}

// frameIndex only drives the synthetic performer and the error text. Video and camera frames come
// in stream order whatever index is passed, so calls must go in sequence.
bool FrameSource::Next(int frameIndex, std::vector<uint8_t>* rgba, std::string* error) {
    switch (kind_) {
    case Kind::Synthetic:
        RenderPerformer(frameIndex, fps_, width_, height_, rgba);
        return true;
    case Kind::Still:
        *rgba = still_;
        return true;
    case Kind::Video:
    case Kind::Camera:
        // Resizing on every call copes with a buffer the caller left at another size.
        rgba->resize(size_t(width_) * height_ * 4);
        // A short read means ffmpeg closed its output. A looped video has no natural end, so this
        // happens only when ffmpeg stops.
        if (!decoder_->ReadExact(rgba->data(), rgba->size())) {
            *error = DecodeFailure(kind_ == Kind::Camera
                                       ? "camera " + input_ + " gave no frame " + std::to_string(frameIndex) +
                                             " (ffmpeg ended)"
                                       : "cannot decode input frame " + std::to_string(frameIndex) + " (ffmpeg ended)",
                                   ffmpegMessages_);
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

// The child is terminated rather than waited for, since a looped video or a camera never ends by
// itself. width_, height_ and fps_ are left as they are.
void FrameSource::Close() {
    if (decoder_) decoder_->Terminate();
    decoder_.reset();
    still_.clear();
    inputWidth_ = inputHeight_ = 0;
    inputFps_ = inputSeconds_ = 0.0;
    kind_ = Kind::None;
}

}  // namespace fxhost
