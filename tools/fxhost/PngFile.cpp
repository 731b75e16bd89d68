// PNG files through stb's reader and writer. The bytes go through our own
// file streams, so UTF-8 paths work on every platform.
#include "ImageIO.h"
#include "Utf8Path.h"

#include <fstream>
#include <iterator>

#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
// Caps each side when decoding. WritePNG reuses the same limit, so both directions accept the same
// sizes.
#define STBI_MAX_DIMENSIONS 16384
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace fxhost {

bool WritePNG(const std::string& path, FFUInt32 width, FFUInt32 height, const uint8_t* rgba, std::string* error) {
    if (width == 0 || height == 0 || width > STBI_MAX_DIMENSIONS || height > STBI_MAX_DIMENSIONS) {
        *error = "cannot write a " + std::to_string(width) + "x" + std::to_string(height) + " picture to " + path;
        return false;
    }
    // The caller's premultiplied pixels are copied before unpremultiplying because PNG stores
    // straight alpha and the input is const.
    const size_t rowBytes = size_t(width) * 4;
    std::vector<uint8_t> straight(rgba, rgba + rowBytes * height);
    Unpremultiply(&straight);

    std::vector<uint8_t> file;
    // stb may call this sink several times with pieces of output. The whole file is built in
    // memory, so an encoding failure never opens or truncates the target.
    const auto append = [](void* context, void* data, int size) {
        auto* bytes = static_cast<const uint8_t*>(data);
        static_cast<std::vector<uint8_t>*>(context)->insert(static_cast<std::vector<uint8_t>*>(context)->end(),
                                                              bytes, bytes + size);
    };
    if (!stbi_write_png_to_func(append, &file, int(width), int(height), 4, straight.data(), int(rowBytes))) {
        *error = "cannot encode " + path;
        return false;
    }
    std::ofstream stream(PathFromUtf8(path), std::ios::binary | std::ios::trunc);
    if (!stream) {
        *error = "cannot open " + path + " for writing";
        return false;
    }
    stream.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    // Closing before the last check makes an error during the final flush show up as a write
    // failure.
    stream.close();
    if (!stream) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

bool ReadPNG(const std::string& path, Image* out, std::string* error) {
    std::ifstream in(PathFromUtf8(path), std::ios::binary);
    if (!in) {
        *error = "cannot open " + path;
        return false;
    }
    const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Empty inputs and inputs over INT32_MAX bytes are refused because stb takes the length as an
    // int. stbi_info rejects anything that is not a PNG.
    if (file.empty() || file.size() > size_t(INT32_MAX) ||
        !stbi_info_from_memory(file.data(), int(file.size()), nullptr, nullptr, nullptr)) {
        *error = path + ": not a PNG file";
        return false;
    }
    int width = 0, height = 0, channels = 0;
    // Requesting 4 channels makes stb expand grey, grey-alpha and RGB files to RGBA, so the buffer
    // holds width*height*4 bytes.
    stbi_uc* pixels = stbi_load_from_memory(file.data(), int(file.size()), &width, &height, &channels, 4);
    if (!pixels) {
        *error = path + ": unreadable PNG (" + stbi_failure_reason() + ")";
        return false;
    }
    out->width = FFUInt32(width);
    out->height = FFUInt32(height);
    out->rgba.assign(pixels, pixels + size_t(width) * size_t(height) * 4);
    stbi_image_free(pixels);
    Premultiply(&out->rgba);
    return true;
}

void Premultiply(std::vector<uint8_t>* rgba) {
    // Rounds to nearest. Example: colour 200 with alpha 128 gives (25600+127)/255 = 100.
    for (size_t i = 0; i + 3 < rgba->size(); i += 4) {
        const unsigned a = (*rgba)[i + 3];
        for (size_t c = 0; c < 3; ++c) (*rgba)[i + c] = uint8_t(((*rgba)[i + c] * a + 127) / 255);
    }
}

void Unpremultiply(std::vector<uint8_t>* rgba) {
    for (size_t i = 0; i + 3 < rgba->size(); i += 4) {
        const unsigned a = (*rgba)[i + 3];
        for (size_t c = 0; c < 3; ++c) {
            // Rounds and clamps at 255; alpha 0 gives black. Example: 100 with alpha 128 gives
            // (25500+64)/128 = 199, not the original 200, because premultiplying loses precision.
            const unsigned value = a == 0 ? 0 : ((*rgba)[i + c] * 255u + a / 2) / a;
            (*rgba)[i + c] = uint8_t(value > 255 ? 255 : value);
        }
    }
}

}  // namespace fxhost
