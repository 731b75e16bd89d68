// Video output: raw RGBA frames piped into the ffmpeg command.
#include "ChildProcess.h"
#include "ImageIO.h"

#include <sstream>

namespace fxhost {

namespace {

// Ten significant digits keep a rate such as 30000/1001 as "29.97002997", where the stream's
// default six would give "29.97".
std::string RateText(double fps) {
    std::ostringstream text;
    text.precision(10);
    text << fps;
    return text.str();
}

}  // namespace

VideoWriter::VideoWriter() = default;

// A writer still open at destruction has its ffmpeg terminated, not waited for. Only Close waits
// for it and reports its exit status.
VideoWriter::~VideoWriter() {
    if (process_) process_->Terminate();
}

bool VideoWriter::Open(const std::string& path, FFUInt32 width, FFUInt32 height, double fps, std::string* error,
                       bool ffmpegMessages) {
    // Only one video can be open at a time. A second Open fails and names the path already open.
    if (process_) {
        *error = "video " + path_ + " is still open";
        return false;
    }
    // ffmpeg reads raw RGBA frames of this size from its standard input. The pad filter rounds odd
    // sizes up, so 641x481 is encoded as 642x482.
    const std::vector<std::string> argv = {
        "ffmpeg", "-hide_banner", "-loglevel", ffmpegMessages ? "warning" : "quiet", "-y",
        "-f", "rawvideo", "-pix_fmt", "rgba", "-s", std::to_string(width) + "x" + std::to_string(height),
        "-framerate", RateText(fps), "-i", "pipe:0",
        // yuv420p needs even sizes.
        "-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2", "-c:v", "libx264", "-preset", "medium", "-crf", "18",
        "-pix_fmt", "yuv420p", "-movflags", "+faststart", path};
    process_ = ChildProcess::Start(argv, ChildProcess::Pipe::ToChild, error);
    if (!process_) return false;
    path_ = path;
    ffmpegMessages_ = ffmpegMessages;
    width_ = width;
    height_ = height;
    // frame_ is the one reusable opaque copy. Write reads frame_.size() bytes from its argument,
    // so each frame passed must be width * height * 4 bytes.
    frame_.resize(size_t(width) * height * 4);
    return true;
}

bool VideoWriter::Write(const uint8_t* rgba, std::string* error) {
    if (!process_) {
        *error = "no video is open";
        return false;
    }
    // Premultiplied colour is already the colour over black.
    for (size_t i = 0; i < frame_.size(); i += 4) {
        frame_[i] = rgba[i];
        frame_[i + 1] = rgba[i + 1];
        frame_[i + 2] = rgba[i + 2];
        frame_[i + 3] = 255;
    }
    // A failed write means ffmpeg is no longer reading the pipe.
    if (!process_->Write(frame_.data(), frame_.size())) {
        *error = "ffmpeg stopped taking frames for " + path_ + Hint();
        return false;
    }
    return true;
}

bool VideoWriter::Close(std::string* error) {
    if (!process_) return true;
    // process_ is cleared before the status is checked, so a failed close still leaves the writer
    // ready for another Open. Closing a writer that was never opened succeeds.
    const int status = process_->Finish();
    process_.reset();
    if (status != 0) {
        *error = "ffmpeg failed to write " + path_ + " (exit status " + std::to_string(status) + ")" + Hint();
        return false;
    }
    return true;
}

}  // namespace fxhost
