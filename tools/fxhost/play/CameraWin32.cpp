// Cameras on Windows: DirectShow through ffmpeg's dshow input, the device
// named as "ffmpeg -list_devices true -f dshow -i dummy" lists it.
#include "LiveInput.h"

namespace fxhost {

void CameraInput(const std::string& device, std::string* format, std::string* argument) {
    if (device.rfind("lavfi:", 0) == 0) {
        *format = "lavfi";
        *argument = device.substr(6);
        return;
    }
    *format = "dshow";
    *argument = device.rfind("video=", 0) == 0 ? device : "video=" + device;
}

}  // namespace fxhost
