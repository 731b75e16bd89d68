// The player's input on a thread of its own, so that a slow source never
// holds up a frame: the synthetic performer, a still image, a video file
// (looped) or a camera, at one size for the whole run.
//
// Live, the source runs on its own clock (a video at 30 frames a second, the
// performer in time, a camera as it delivers) and the player takes the
// newest frame. Deterministic, every frame takes the source's next frame,
// exactly as "render" reads them, decoded ahead while the frames render.
#pragma once

#include "FFGLInterface.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fxhost {

struct LiveInputSpec {
    std::string input = "synthetic";  // "synthetic", a still image or a video file
    std::string camera;               // a camera device instead (see PlayOptions)
    FFUInt32 width = 0, height = 0;
    bool deterministic = false;
    bool ffmpegMessages = false;
};

// Frames a second of the source's clock: a video's frame rate after
// resampling, the performer's frame rate, the deterministic frame rate.
constexpr double kPlayFps = 30.0;

class LiveInput {
public:
    LiveInput();
    ~LiveInput();  // Close

    LiveInput(const LiveInput&) = delete;
    LiveInput& operator=(const LiveInput&) = delete;

    // Opens the source and starts its thread. false + error text.
    bool Open(const LiveInputSpec& spec, std::string* error);
    // Deterministic: frame `index` of the source, taken in order; waits for it.
    bool Next(int index, std::vector<uint8_t>* rgba, std::string* error);
    // Live: swaps the newest frame into *rgba when one came since the last
    // call (*fresh says whether). false + error text once the source failed.
    bool Latest(std::vector<uint8_t>* rgba, bool* fresh, std::string* error);
    // Live: the source's clock stops (a video holds its frame, the
    // performer stands still, a camera's frames are dropped).
    void SetPaused(bool paused);
    // A note on how the source is changed to fit (FrameSource), or "".
    std::string ConversionNote() const;
    // Stops the thread and the source; safe twice.
    void Close();

    struct State;

private:
    std::shared_ptr<State> state_;
};

// How a camera is read: ffmpeg's input format and device argument for a
// --camera DEVICE on this platform ("lavfi:SOURCE" on any: ffmpeg's lavfi).
void CameraInput(const std::string& device, std::string* format, std::string* argument);

}  // namespace fxhost
