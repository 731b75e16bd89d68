// Cameras on Linux: Video4Linux2 through ffmpeg's v4l2 input.
#include "LiveInput.h"

namespace fxhost {

void CameraInput(const std::string& device, std::string* format, std::string* argument) {
    if (device.rfind("lavfi:", 0) == 0) {
        *format = "lavfi";
        *argument = device.substr(6);
        return;
    }
    *format = "v4l2";
    *argument = device;
}

}  // namespace fxhost
