// The built-in dancer: capsules for head, torso, arms and legs, posed by a
// few sines of time, shaded and patterned, composited back to front with a
// soft edge over full transparency.
#include "SyntheticPerformer.h"

#include <algorithm>
#include <cmath>

namespace fxhost {

namespace {

constexpr double kPi = 3.14159265358979323846;

enum class Material { Skin, Shirt, Sleeve, Trousers, Shoe };

struct Vec {
    double x, y;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
Vec operator*(Vec a, double s) { return {a.x * s, a.y * s}; }
double Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }

// A direction at `angle` from straight down (y grows downwards), positive
// angles turning towards +x.
Vec Down(double angle) { return {std::sin(angle), std::cos(angle)}; }

struct Capsule {
    Vec a, b;  // in picture-height units, y down
    double radius;
    Material material;
};

struct RGB {
    double r, g, b;
};
RGB Mix(RGB p, RGB q, double t) { return {p.r + (q.r - p.r) * t, p.g + (q.g - p.g) * t, p.b + (q.b - p.b) * t}; }

// The pose at time t (seconds), in picture-height units; x is centred on the
// middle of the picture.
std::vector<Capsule> Pose(double t, double aspect) {
    const double beat = 2.0 * kPi * t;  // one step a second
    const double swayX = 0.22 * std::min(aspect, 1.8) * std::sin(0.5 * kPi * t) + 0.05 * std::sin(beat * 0.5);
    const Vec hip{aspect * 0.5 + swayX, 0.56 - 0.025 * std::fabs(std::sin(beat))};
    const double lean = 0.16 * std::sin(beat * 0.5) + 0.05 * std::sin(beat * 1.5);
    const Vec up = Down(lean) * -1.0;
    const Vec chest = hip + up * 0.25;
    const Vec neck = chest + up * 0.05;
    const Vec head = neck + Down(lean + 0.1 * std::sin(beat)) * -0.075;
    const Vec side{up.y * -1.0, up.x};  // to the figure's right in picture space
    const Vec shoulderL = chest + side * -0.075, shoulderR = chest + side * 0.075;
    const Vec hipL = hip + side * -0.045, hipR = hip + side * 0.045;

    // Arms swing in opposition, elbows pump on the beat.
    const double armL = -0.9 - 0.9 * std::sin(beat) + lean, armR = 0.9 - 0.9 * std::sin(beat + kPi * 0.7) + lean;
    const double elbowL = armL - (0.5 + 0.8 * (0.5 + 0.5 * std::sin(beat * 2.0)));
    const double elbowR = armR + (0.5 + 0.8 * (0.5 + 0.5 * std::cos(beat * 2.0)));
    const Vec elbowPL = shoulderL + Down(armL) * 0.14, elbowPR = shoulderR + Down(armR) * 0.14;
    const Vec handL = elbowPL + Down(elbowL) * 0.13, handR = elbowPR + Down(elbowR) * 0.13;

    // Legs: knees lift outwards in turn, the shin hanging back towards vertical.
    const double step = std::sin(beat);
    const double liftL = std::pow(std::max(0.0, step), 1.5), liftR = std::pow(std::max(0.0, -step), 1.5);
    const double thighL = -0.08 - 0.9 * liftL + lean * 0.5, thighR = 0.08 + 0.9 * liftR + lean * 0.5;
    const double shinL = thighL + 0.95 * liftL, shinR = thighR - 0.95 * liftR;
    const Vec kneeL = hipL + Down(thighL) * 0.19, kneeR = hipR + Down(thighR) * 0.19;
    const Vec ankleL = kneeL + Down(shinL) * 0.18, ankleR = kneeR + Down(shinR) * 0.18;
    const Vec toeL = ankleL + Vec{-0.045, 0.01}, toeR = ankleR + Vec{0.045, 0.01};

    // Back to front: left limbs behind the body, right limbs in front.
    return {
        {shoulderL, elbowPL, 0.03, Material::Sleeve},
        {elbowPL, handL, 0.025, Material::Skin},
        {hipL, kneeL, 0.043, Material::Trousers},
        {kneeL, ankleL, 0.035, Material::Trousers},
        {ankleL, toeL, 0.022, Material::Shoe},
        {hip, chest, 0.085, Material::Shirt},
        {shoulderL, shoulderR, 0.035, Material::Shirt},
        {neck, head, 0.024, Material::Skin},
        {head, head, 0.066, Material::Skin},
        {hipR, kneeR, 0.043, Material::Trousers},
        {kneeR, ankleR, 0.035, Material::Trousers},
        {ankleR, toeR, 0.022, Material::Shoe},
        {shoulderR, elbowPR, 0.03, Material::Sleeve},
        {elbowPR, handR, 0.025, Material::Skin},
    };
}

// Surface colour. along: 0..1 from a to b; across: -1..1 over the width;
// local: position relative to the capsule's start, in height units.
RGB Shade(const Capsule& part, double along, double across, Vec local) {
    RGB colour{};
    switch (part.material) {
    case Material::Skin: {
        colour = {0.93, 0.72, 0.56};
        if (part.radius > 0.05 && local.y < -0.012 + 0.012 * std::sin(local.x * 90.0))
            colour = {0.32, 0.12, 0.28};  // hair
        break;
    }
    case Material::Shirt: {
        // Warm diagonal stripes with a small check: blocks and hue shifts show.
        const double stripe = std::fmod(std::fabs(local.x * 14.0 + local.y * 10.0), 3.0);
        const RGB palette[3] = {{0.95, 0.18, 0.08}, {1.0, 0.58, 0.05}, {0.98, 0.88, 0.2}};
        colour = palette[int(stripe) % 3];
        const bool check = (int(std::floor(local.x * 60.0)) + int(std::floor(local.y * 60.0))) % 2 == 0;
        if (check) colour = Mix(colour, {0.55, 0.05, 0.15}, 0.25);
        break;
    }
    case Material::Sleeve:
        colour = Mix({0.85, 0.15, 0.75}, {0.1, 0.85, 0.95}, along);
        if (int(std::floor(along * 6.0)) % 2 == 0) colour = Mix(colour, {1.0, 1.0, 1.0}, 0.3);
        break;
    case Material::Trousers: {
        colour = Mix({0.08, 0.22, 0.85}, {0.05, 0.7, 0.65}, along);
        const bool check = (int(std::floor(along * 8.0)) + int(std::floor((across + 1.0) * 2.0))) % 2 == 0;
        if (check) colour = Mix(colour, {0.02, 0.05, 0.3}, 0.45);
        break;
    }
    case Material::Shoe:
        colour = along > 0.6 ? RGB{0.98, 0.95, 0.3} : RGB{0.95, 0.95, 0.95};
        break;
    }
    // Round shading across the limb.
    const double light = 0.62 + 0.38 * std::sqrt(std::max(0.0, 1.0 - across * across)) - 0.08 * across;
    return {colour.r * light, colour.g * light, colour.b * light};
}

}  // namespace

void RenderPerformer(int frameIndex, double fps, FFUInt32 width, FFUInt32 height, std::vector<uint8_t>* rgba) {
    rgba->assign(size_t(width) * height * 4, 0);
    if (width == 0 || height == 0) return;
    const double t = frameIndex / (fps > 0.0 ? fps : 30.0);
    const double scale = height;  // pixels per height unit
    const double aspect = double(width) / double(height);
    const std::vector<Capsule> parts = Pose(t, aspect);
    const double edge = std::max(1.5, 0.004 * scale);  // soft edge width in pixels

    struct Box {
        int x0, y0, x1, y1;
    };
    std::vector<Box> boxes;
    for (const Capsule& part : parts) {
        const double pad = part.radius * scale + edge;
        boxes.push_back({int(std::floor(std::min(part.a.x, part.b.x) * scale - pad)),
                         int(std::floor(std::min(part.a.y, part.b.y) * scale - pad)),
                         int(std::ceil(std::max(part.a.x, part.b.x) * scale + pad)),
                         int(std::ceil(std::max(part.a.y, part.b.y) * scale + pad))});
    }

    for (FFUInt32 py = 0; py < height; ++py) {
        for (FFUInt32 px = 0; px < width; ++px) {
            double r = 0.0, g = 0.0, b = 0.0, a = 0.0;  // premultiplied
            const Vec p{(px + 0.5) / scale, (py + 0.5) / scale};
            for (size_t i = 0; i < parts.size(); ++i) {
                const Box& box = boxes[i];
                if (int(px) < box.x0 || int(px) > box.x1 || int(py) < box.y0 || int(py) > box.y1) continue;
                const Capsule& part = parts[i];
                const Vec ab = part.b - part.a;
                const double lengthSq = Dot(ab, ab);
                const double along = lengthSq > 0.0 ? std::clamp(Dot(p - part.a, ab) / lengthSq, 0.0, 1.0) : 0.0;
                const Vec offset = p - (part.a + ab * along);
                const double distance = std::sqrt(Dot(offset, offset));
                const double outside = (distance - part.radius) * scale;  // pixels past the surface
                double coverage = std::clamp(0.5 - outside / edge, 0.0, 1.0);
                if (coverage <= 0.0) continue;
                coverage = coverage * coverage * (3.0 - 2.0 * coverage);
                const double side = lengthSq > 0.0 ? (ab.x * offset.y - ab.y * offset.x) : offset.x;
                const double across = std::clamp((side >= 0.0 ? 1.0 : -1.0) * distance / part.radius, -1.0, 1.0);
                const RGB colour = Shade(part, along, across, p - part.a);
                r = colour.r * coverage + r * (1.0 - coverage);
                g = colour.g * coverage + g * (1.0 - coverage);
                b = colour.b * coverage + b * (1.0 - coverage);
                a = coverage + a * (1.0 - coverage);
            }
            if (a <= 0.0) continue;
            uint8_t* out = &(*rgba)[(size_t(py) * width + px) * 4];
            out[3] = uint8_t(std::lround(std::clamp(a, 0.0, 1.0) * 255.0));
            // Keep colour within alpha so the result is valid premultiplied data.
            const double limit = out[3];
            out[0] = uint8_t(std::min(limit, double(std::lround(std::clamp(r, 0.0, 1.0) * 255.0))));
            out[1] = uint8_t(std::min(limit, double(std::lround(std::clamp(g, 0.0, 1.0) * 255.0))));
            out[2] = uint8_t(std::min(limit, double(std::lround(std::clamp(b, 0.0, 1.0) * 255.0))));
        }
    }
}

}  // namespace fxhost
