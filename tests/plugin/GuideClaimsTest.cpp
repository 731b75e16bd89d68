// What the packaged guide (release/Guide.txt) says the controls and the
// starting looks do, held to the plugin. One row per claim: a pair of renders
// through the loaded library, as a host makes them, and the property the
// guide's sentence states, with its direction and its size. Rows run on the
// built-in keyed performer (a dancer over transparency) and on a real clip
// without transparency (people walking across a lawn, scripts/real-clip).
// The host clock drives the effect's clock (FX_DEMO_CLOCK), so a row gives
// the same figures on every run.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "GLTestSupport.h"
#include "HostSurface.h"
#include "PluginQuery.h"
#include "PluginTestSupport.h"
#include "SyntheticPerformer.h"

namespace {

// Holds each sentence of the packaged guide to the plugin's behaviour: every Claim row names a
// quote, an input Source, two sets of settings, a measure and the range its figure must fall in.
// The suite loads the library once and keeps one long-lived instance drawn with every feature.
// Render then makes a fresh instance per settings-and-input pair and caches its frames under a
// text key, so rows that need the same render share it. Holds first checks that the quote is still
// in the whitespace-collapsed guide text. It then builds both inputs with MakeInput, renders the
// pair and checks the figure. GuideLooks separately checks that the guide lists each starting
// look's settings exactly as the rows render them.
constexpr FFUInt32 kW = 320, kH = 180;
// Every picture here is kW x kH at four bytes a pixel, so pixel px starts at byte px * 4.
constexpr size_t kPixels = size_t(kW) * kH;
using Picture = std::vector<uint8_t>;  // kW x kH RGBA, rows top-down, premultiplied
using Frames = std::vector<Picture>;
using Settings = std::vector<std::pair<const char*, const char*>>;

// ---- Inputs ------------------------------------------------------------------

// The real clip's frames: 10 frames a second of people walking across a lawn,
// opaque, kW x kH. Empty when scripts/real-clip has not made them.
const Frames& Walkers() {
    // Read once, on first use, and kept for the whole run.
    static const Frames frames = [] {
        Frames clip;
        std::FILE* file = std::fopen(FX_WALKERS_PATH, "rb");
        // A missing file gives an empty clip; Holds checks this before any row that needs the clip
        // builds its input.
        if (file == nullptr) return clip;
        Picture frame(kPixels * 4);
        while (std::fread(frame.data(), 1, frame.size(), file) == frame.size()) clip.push_back(frame);
        std::fclose(file);
        return clip;
    }();
    return frames;
}

// A sequence of input pictures with the host time of each.
struct Input {
    // One entry per frame, matched by index with times.
    Frames pictures;
    std::vector<double> times;
};

// NeedsClip relies on the order of these values: the clip sources sit together from Walkers to
// Standing.
enum class Source {
    Dancer,         // the keyed performer dancing, 30 frames a second
    DancerStill,    // one picture of the performer, held, 10 frames a second
    DancerFlicker,  // that picture with its edge alpha jittering frame to frame
    Walkers,        // the real clip at its own pace: 10 frames a second
    WalkersFast,    // the same walk three times as fast: every frame at 30 a second
    WalkersStill,   // one picture of the real clip (the couple), held, 10 frames a second
    Standing,       // the real clip where a man stands on the path, at its own pace
    DancerLeaves,   // the dancer for 30 frames, then nothing (transparent)
};

// The name is part of Render's cache key, so each source must have a distinct name, or two inputs
// would share a render.
const char* SourceName(Source s) {
    switch (s) {
    case Source::Dancer: return "the keyed dancer";
    case Source::DancerStill: return "the keyed dancer, still";
    case Source::DancerFlicker: return "the keyed dancer with a flickering edge";
    case Source::Walkers: return "the real clip";
    case Source::WalkersFast: return "the real clip, three times as fast";
    case Source::WalkersStill: return "the real clip, still";
    case Source::Standing: return "the real clip, a man standing";
    case Source::DancerLeaves: return "the keyed dancer, gone after 30 frames";
    }
    return "";
}

// True for Walkers, WalkersFast, WalkersStill and Standing, by their place in the enum.
bool NeedsClip(Source s) { return s >= Source::Walkers && s <= Source::Standing; }

// `frames` frames of the source; the first host time is 1 s, away from the
// clock's start.
Input MakeInput(Source source, int frames) {
    // Host times are 1 + i / fps. For example, frame 5 at 10 frames a second gets time 1.5 s.
    Input in;
    for (int i = 0; i < frames; ++i) {
        Picture p;
        double fps = 30.0;
        switch (source) {
        // Performer frames start at 30, at a 30 fps pace.
        case Source::Dancer: fxhost::RenderPerformer(30 + i, 30.0, kW, kH, &p); break;
        case Source::DancerLeaves:
            fxhost::RenderPerformer(30 + i, 30.0, kW, kH, &p);
            // From frame 30 on the picture is all zero bytes: fully transparent and without
            // colour.
            if (i >= 30) std::fill(p.begin(), p.end(), uint8_t(0));
            break;
        case Source::DancerStill:
            // Frame 40 of the performer, held at every index.
            fxhost::RenderPerformer(40, 30.0, kW, kH, &p);
            fps = 10.0;
            break;
        case Source::DancerFlicker: {
            fxhost::RenderPerformer(40, 30.0, kW, kH, &p);
            // Premultiplied: scale a soft edge pixel's colour with its alpha.
            const float jitter = i % 2 == 0 ? 0.06f : -0.06f;
            for (size_t k = 0; k < p.size(); k += 4) {
                const int a = p[k + 3];
                // Transparent and opaque pixels are left alone, so only the soft edge flickers.
                if (a == 0 || a == 255) continue;
                const float na = std::clamp(float(a) / 255.0f + jitter, 0.0f, 1.0f);
                // Multiplies each channel by the new alpha over the old one, so the colour stays
                // premultiplied. For example, at alpha 128 with +0.06, the new alpha is about
                // 0.562 and the colour is scaled by about 1.12.
                for (int c = 0; c < 3; ++c) p[k + size_t(c)] = uint8_t(std::lround(p[k + size_t(c)] * na * 255.0f / float(a)));
                p[k + 3] = uint8_t(std::lround(na * 255.0f));
            }
            break;
        }
        case Source::Walkers:
            // The modulo wraps around to the start of the clip when more frames are asked for than
            // it holds.
            p = Walkers()[size_t(i) % Walkers().size()];
            fps = 10.0;
            break;
        // WalkersFast keeps the default of 30 fps, so the clip's frames come 1/30 s apart: three
        // times as fast as Walkers.
        case Source::WalkersFast: p = Walkers()[size_t(i) % Walkers().size()]; break;
        case Source::WalkersStill:
            // Clip frame 20 is held, which needs a clip of at least 21 frames.
            p = Walkers()[20];
            fps = 10.0;
            break;
        case Source::Standing:
            // Starts at clip frame 52, where the standing man is.
            p = Walkers()[(52 + size_t(i)) % Walkers().size()];
            fps = 10.0;
            break;
        }
        in.pictures.push_back(std::move(p));
        in.times.push_back(1.0 + i / fps);
    }
    return in;
}

// ---- Figures -------------------------------------------------------------------

int ChannelDiff(const Picture& a, const Picture& b, size_t px) {
    // The largest difference over all four channels, alpha included, at one pixel.
    int d = 0;
    for (int c = 0; c < 4; ++c) d = std::max(d, std::abs(int(a[px * 4 + size_t(c)]) - int(b[px * 4 + size_t(c)])));
    return d;
}

// Largest difference of any value, in 1/255 steps.
double MaxDiff(const Picture& a, const Picture& b) { return fxtest::MaxDifference(a, b); }

// Share of the pixels (0..1) where any value differs by more than `over`.
double ShareDiffering(const Picture& a, const Picture& b, int over, const std::vector<bool>* where = nullptr) {
    // n counts only the pixels the mask admits. An empty mask gives 0 instead of dividing by zero.
    size_t n = 0, d = 0;
    for (size_t px = 0; px < kPixels; ++px) {
        if (where && !(*where)[px]) continue;
        ++n;
        d += ChannelDiff(a, b, px) > over;
    }
    return n ? double(d) / double(n) : 0.0;
}

// Pixels of the input that are (or are not) part of the keyed body.
std::vector<bool> Body(const Picture& in, bool inside) {
    // Inside means nearly opaque (alpha 250 or more), and outside means fully transparent. Soft
    // edge pixels belong to neither mask.
    std::vector<bool> m(kPixels);
    for (size_t px = 0; px < kPixels; ++px) m[px] = inside ? in[px * 4 + 3] >= 250 : in[px * 4 + 3] == 0;
    return m;
}

// Pixels whose input stayed within `noise` over the last `span` frames.
std::vector<bool> Still(const Frames& in, int span, int noise) {
    // A pixel is still if none of the last span frames, the last frame included, is more than
    // noise off the last frame. The input must have at least span frames.
    std::vector<bool> m(kPixels, true);
    const Picture& last = in.back();
    for (size_t f = in.size() - size_t(span); f < in.size(); ++f)
        for (size_t px = 0; px < kPixels; ++px)
            if (ChannelDiff(in[f], last, px) > noise) m[px] = false;
    return m;
}

std::vector<bool> Not(std::vector<bool> m) {
    // Inverts the mask in place on the copy and returns it.
    m.flip();
    return m;
}

// Mean length of the runs of two or more equal pixels along the rows: the
// width of the mosaic cells of smeared blocks (a quarter of a block).
double MeanRun(const Picture& p) {
    // Runs of one pixel are not counted. For example, a row A A B B B C gives runs of 2 and 3 and
    // a mean of 2.5.
    size_t runs = 0, pixels = 0;
    for (FFUInt32 y = 0; y < kH; ++y) {
        FFUInt32 length = 1;
        // Going one past the last column closes the run at the end of each row.
        for (FFUInt32 x = 1; x <= kW; ++x) {
            const size_t px = size_t(y) * kW + x;
            // All four bytes must match exactly for two pixels to count as equal.
            if (x < kW && std::memcmp(&p[px * 4], &p[(px - 1) * 4], 4) == 0) {
                ++length;
                continue;
            }
            if (length >= 2) ++runs, pixels += length;
            length = 1;
        }
    }
    return runs ? double(pixels) / double(runs) : 0.0;
}

// Sum of red over sum of blue where `where` holds.
double RedOverBlue(const Picture& p, const std::vector<bool>& where) {
    double r = 0, b = 0;
    for (size_t px = 0; px < kPixels; ++px)
        if (where[px]) {
            r += p[px * 4];
            b += p[px * 4 + 2];
        }
    // The floor of 1 keeps a blue-free area from dividing by zero.
    return r / std::max(b, 1.0);
}

// Mean absolute difference of horizontal neighbours: how sharp the picture is.
double Sharpness(const Picture& p) {
    double sum = 0;
    for (FFUInt32 y = 0; y < kH; ++y)
        for (FFUInt32 x = 1; x < kW; ++x)
            for (int c = 0; c < 3; ++c) {
                const size_t i = (size_t(y) * kW + x) * 4 + size_t(c);
                sum += std::abs(int(p[i]) - int(p[i - 4]));
            }
    // The sum is divided by the pixel count rather than the number of neighbour pairs. That is
    // harmless here, because only ratios of two Sharpness values are used.
    return sum / double(kPixels);
}

// Summed alpha change between consecutive frames after the first `skip`.
double AlphaFlicker(const Frames& out, size_t skip) {
    double total = 0;
    // The first pair compared is frames skip and skip + 1, so changes inside the first skip frames
    // are left out.
    for (size_t f = skip + 1; f < out.size(); ++f)
        for (size_t px = 0; px < kPixels; ++px) total += std::abs(int(out[f][px * 4 + 3]) - int(out[f - 1][px * 4 + 3]));
    return total;
}

// Distance in pixels from each pixel to the nearest pixel where `to` holds
// (a two-pass chamfer distance, 1 along the axes and 1.4 across).
std::vector<float> DistanceTo(const std::vector<bool>& to) {
    std::vector<float> d(kPixels);
    // 1e9 stands in for unreached. A mask with no true pixel leaves every distance at 1e9.
    for (size_t px = 0; px < kPixels; ++px) d[px] = to[px] ? 0.0f : 1e9f;
    // Lowers one pixel's distance through one neighbour, skipping neighbours outside the picture.
    auto relax = [&](int x, int y, int dx, int dy, float step) {
        const int nx = x + dx, ny = y + dy;
        if (nx < 0 || ny < 0 || nx >= int(kW) || ny >= int(kH)) return;
        float& here = d[size_t(y) * kW + size_t(x)];
        here = std::min(here, d[size_t(ny) * kW + size_t(nx)] + step);
    };
    // The forward pass carries distances from the left and from above, and the backward pass from
    // the right and from below. Together the two passes reach every direction.
    for (int y = 0; y < int(kH); ++y)
        for (int x = 0; x < int(kW); ++x) {
            relax(x, y, -1, 0, 1.0f), relax(x, y, 0, -1, 1.0f), relax(x, y, -1, -1, 1.4f), relax(x, y, 1, -1, 1.4f);
        }
    for (int y = int(kH) - 1; y >= 0; --y)
        for (int x = int(kW) - 1; x >= 0; --x) {
            relax(x, y, 1, 0, 1.0f), relax(x, y, 0, 1, 1.0f), relax(x, y, 1, 1, 1.4f), relax(x, y, -1, 1, 1.4f);
        }
    return d;
}

// ---- Renders -------------------------------------------------------------------

// The input itself stands for the second render of a pair: the effect off.
const Settings kInput = {{"input", ""}};

// Both inputs and both renders. In, A and B are the last frames, which most measures compare.
struct Renders {
    Input input, inputB;
    Frames a, b;
    const Picture& In() const { return input.pictures.back(); }
    const Picture& A() const { return a.back(); }
    const Picture& B() const { return b.back(); }
};

struct Claim {
    const char* name;  // the test's name
    const char* says;  // the guide's words, as they stand in release/Guide.txt
    Source source;
    int frames;
    Settings a, b;  // the pair of renders; the property compares them
    const char* figure;
    std::function<double(const Renders&)> measure;
    double lo, hi;  // the property: lo <= figure <= hi
    // Source(-1) marks "same as source"; Holds replaces it with source.
    Source sourceB = Source(-1);  // the second render's input, when it differs
};

// Upper bound for rows that only need a minimum.
constexpr double kAny = 1e30;

// Lets gtest print a row by its name instead of its bytes.
void PrintTo(const Claim& claim, std::ostream* out) { *out << claim.name; }

// Settings that are equal give equal text, which Render relies on for its cache key.
std::string Describe(const Settings& s) {
    if (s == kInput) return "the input";
    std::string text;  // the defaults include Scope Full Frame, Motion Mode No Motion, Material None
    for (const auto& [name, value] : s) text += (text.empty() ? "" : ", ") + std::string(name) + " " + value;
    // An empty list is the plugin's default settings.
    return text.empty() ? "the defaults (Scope Full Frame)" : text;
}

class GuideClaim : public ::testing::TestWithParam<Claim> {
protected:
    // The library is released into a raw pointer that lives for the whole suite and is deleted in
    // TearDownTestSuite.
    static void SetUpTestSuite() {
        library = fxtest::LoadPlugin().release();
        ASSERT_NE(library, nullptr);
        ASSERT_TRUE(fxtest::SharedContext().MakeCurrent());
        std::string error;
        ASSERT_TRUE(fxhost::DescribePlugin(*library, nullptr, &description, &error)) << error;
        surface = new fxhost::HostSurface;
        ASSERT_TRUE(surface->Create(kW, kH, &error)) << error;
        // An instance that lives through the suite, with every feature drawn
        // once, keeps the shared programs built for the rows' instances.
        const FFGLViewportStruct viewport = surface->Viewport();
        // Kept until the suite ends; the rows' instances come and go around it.
        keeper = library->CallPointer(FF_INSTANTIATE_GL, &viewport).PointerValue;
        ASSERT_NE(keeper, nullptr);
        // Turns on each feature at least once, so the single Process below draws all of them.
        for (const auto& [name, value] : Settings{{"Scope", "Person"}, {"Material", "Sparks"}, {"Debris", "1"},
                                                  {"Studio_3D", "1"}, {"Volume_3D", "1"}, {"Motion_Mode", "Motion"}})
            ASSERT_TRUE(fxhost::SetParamByName(*library, keeper, description, name, value, &error)) << error;
        Picture picture;
        fxhost::RenderPerformer(0, 30.0, kW, kH, &picture);
        surface->UploadInput(picture.data());
        ASSERT_EQ(surface->Process(*library, keeper), FF_SUCCESS);
    }
    // The order matters: the cache and the keeper go first, then the surface, then the library is
    // deinitialised and deleted.
    static void TearDownTestSuite() {
        cache.clear();
        if (library && keeper) library->CallValue(FF_DEINSTANTIATE_GL, 0, keeper);
        if (surface) surface->Release();
        delete surface;
        surface = nullptr;
        if (library) library->CallValue(FF_DEINITIALISE, 0);
        delete library;
        library = nullptr;
    }

    // One fresh instance, the settings applied, every input frame rendered;
    // rows that share a render share it.
    static const Frames& Render(const Settings& settings, Source source, const Input& input) {
        // kInput is not rendered: the input frames stand in for the second render.
        if (settings == kInput) return input.pictures;
        // For example, a key reads "the real clip 16: Motion_Mode Motion". The frame count is part
        // of the key, because the same source with more frames gives a different last frame.
        const std::string key = SourceName(source) + (" " + std::to_string(input.pictures.size())) + ": " + Describe(settings);
        auto cached = cache.find(key);
        if (cached != cache.end()) return cached->second;
        Frames out;
        const FFGLViewportStruct viewport = surface->Viewport();
        const FFMixed answer = library->CallPointer(FF_INSTANTIATE_GL, &viewport);
        // EXPECT rather than ASSERT, so a failed instantiation lets the row go on and fail on its
        // figure.
        EXPECT_NE(fxtest::Raw(answer), fxtest::kFail64);
        FFInstanceID instance = answer.PointerValue;
        // Settings are applied in list order, so a later entry for the same name replaces an
        // earlier one.
        for (const auto& [name, value] : settings) {
            std::string error;
            EXPECT_TRUE(fxhost::SetParamByName(*library, instance, description, name, value, &error)) << error;
        }
        for (size_t f = 0; f < input.pictures.size(); ++f) {
            surface->UploadInput(input.pictures[f].data());
            double time = input.times[f];
            // The time is set before every Process, so the effect's clock follows each frame's
            // host time.
            library->CallPointer(FF_SET_TIME, &time, instance);
            EXPECT_EQ(surface->Process(*library, instance), FF_SUCCESS);
            Picture picture;
            surface->ReadOutput(&picture);
            out.push_back(std::move(picture));
        }
        // The instance is gone after its frames are read; only its output is kept.
        library->CallValue(FF_DEINSTANTIATE_GL, 0, instance);
        // std::map does not move its elements, so the returned reference stays valid until
        // cache.clear().
        return cache[key] = std::move(out);
    }

    static fxhost::PluginLibrary* library;
    static fxhost::PluginDescription description;
    static fxhost::HostSurface* surface;
    static FFInstanceID keeper;
    static std::map<std::string, Frames> cache;
};

fxhost::PluginLibrary* GuideClaim::library = nullptr;
fxhost::PluginDescription GuideClaim::description;
fxhost::HostSurface* GuideClaim::surface = nullptr;
FFInstanceID GuideClaim::keeper = nullptr;
std::map<std::string, Frames> GuideClaim::cache;

// The guide's text with every run of white space made one space, so that a
// quote may run across the guide's line breaks.
const std::string& GuideText() {
    // Leading white space is dropped and every inner run becomes one space. For example, "a\n  b"
    // becomes "a b".
    static const std::string text = [] {
        std::string out;
        std::FILE* file = std::fopen(FX_GUIDE_PATH, "rb");
        if (file == nullptr) return out;
        for (int c; (c = std::fgetc(file)) != EOF;) {
            const bool space = c == ' ' || c == '\n' || c == '\r' || c == '\t';
            if (!space) out += char(c);
            else if (!out.empty() && out.back() != ' ') out += ' ';
        }
        std::fclose(file);
        return out;
    }();
    return text;
}

TEST_P(GuideClaim, Holds) {
    const Claim& claim = GetParam();
    // Without the guide no quote can be checked, so the row stops.
    ASSERT_FALSE(GuideText().empty()) << FX_GUIDE_PATH;
    EXPECT_NE(GuideText().find(claim.says), std::string::npos) << "the guide no longer says: " << claim.says;
    const Source sourceB = claim.sourceB == Source(-1) ? claim.source : claim.sourceB;
    // Builds that require the clip fail here; other builds skip the row.
    if ((NeedsClip(claim.source) || NeedsClip(sourceB)) && Walkers().empty()) {
#if FX_REAL_CLIP_REQUIRED
        FAIL() << "no frames at " << FX_WALKERS_PATH << ": run scripts/real-clip";
#else
        GTEST_SKIP() << "no frames at " << FX_WALKERS_PATH << " (this build may go without them)";
#endif
    }
    Renders r;
    r.input = MakeInput(claim.source, claim.frames);
    r.inputB = MakeInput(sourceB, claim.frames);
    // Copies the cached frames into r, so the measures never touch the cache.
    r.a = Render(claim.a, claim.source, r.input);
    r.b = Render(claim.b, sourceB, r.inputB);
    const double figure = claim.measure(r);
    // Prints the quote, the two renders and the figure with its range, on every run, pass or fail.
    std::printf("[ claim    ] %s\n[ renders  ] %s, %d frames: %s | %s%s\n[ figure   ] %s: %.4g (holds from %g to %g)\n",
                claim.says, SourceName(claim.source), claim.frames, Describe(claim.a).c_str(),
                Describe(claim.b).c_str(), sourceB != claim.source ? (std::string(" on ") + SourceName(sourceB)).c_str() : "",
                claim.figure, figure, claim.lo, claim.hi);
    // Both bounds are inclusive; lo = hi demands an exact figure.
    EXPECT_GE(figure, claim.lo) << claim.says << "\n" << claim.figure;
    EXPECT_LE(figure, claim.hi) << claim.says << "\n" << claim.figure;
}

// A look's settings with more added.
Settings With(Settings base, const Settings& more) {
    // Appended entries are applied after the base, so they replace any base value of the same
    // name. For example, With(kSolid, {{"Ground", "0"}}) renders kSolid with Ground 0.
    base.insert(base.end(), more.begin(), more.end());
    return base;
}

// Frame-to-frame changes of the picture among the frames.
double Changes(const Frames& f) {
    int n = 0;
    // Counts the consecutive frames that are not byte-equal. Eleven frames give at most 10
    // changes.
    for (size_t i = 1; i < f.size(); ++i) n += f[i] != f[i - 1];
    return n;
}

// Share of the picture that debris covers, over all frames: pixels that
// differ from the input at Mix 0, where the effect's own look is faded out
// (with Edge Smooth 0, which would otherwise calm a keyed edge).
double DebrisCover(const Frames& out, const Input& in) {
    double sum = 0;
    // Mean over all frames of the share more than 8/255 off the input.
    for (size_t f = 0; f < out.size(); ++f) sum += ShareDiffering(out[f], in.pictures[f], 8);
    return sum / double(out.size());
}

// Mean input luma of the pixels where `out` differs from the input.
double LumaOfChanged(const Picture& out, const Picture& in) {
    double sum = 0, n = 0;
    for (size_t px = 0; px < kPixels; ++px)
        if (ChannelDiff(out, in, px) > 8) {
            // Luma with the Rec. 601 weights, on 0..1, taken from the input rather than from the
            // output.
            sum += (0.299 * in[px * 4] + 0.587 * in[px * 4 + 1] + 0.114 * in[px * 4 + 2]) / 255.0;
            ++n;
        }
    // No changed pixel gives 0.
    return sum / std::max(n, 1.0);
}

// Share of `where` that shows the effect (differs from the input by more than 12/255).
double Shows(const Picture& out, const Picture& in, const std::vector<bool>& where) {
    return ShareDiffering(out, in, 12, &where);
}

// Mosh 0 and Warmth 0, so what a row measures comes from other features.
const Settings kFlat = {{"Mosh", "0"}, {"Warmth", "0"}};  // the effect's own look off
const Settings kPerson = {{"Scope", "Person"}};
const Settings kLuma = {{"Scope", "Person"}, {"Mask_Source", "Luma Key"}, {"Luma_Key", "0.2"}};
// Mosh at full with Rate 0, so the block pattern stays the same at any time.
const Settings kMoshed = {{"Mosh", "1"}, {"Rate", "0"}};
const Settings kMotion = {{"Motion_Mode", "Motion"}};
// Debris alone: Mix 0 fades the effect's look, Edge Smooth 0 leaves a keyed
// edge as it is, so every value off the input is a piece of debris.
const Settings kDebrisOnly = {{"Scope", "Person"}, {"Mix", "0"}, {"Edge_Smooth", "0"}, {"Debris", "1"}};
// Each material variant keeps Mix 0 and Edge Smooth 0 from kDebrisOnly.
const Settings kSparks = With(kDebrisOnly, {{"Material", "Sparks"}});
const Settings kSolid = With(kDebrisOnly, {{"Material", "Solid"}});
const Settings kLumaFragments = With(kDebrisOnly, {{"Mask_Source", "Luma Key"}, {"Luma_Key", "0.2"}, {"Material", "Fragment"}});
// The guide's starting looks.
const Settings kLook1 = {{"Scope", "Person"}, {"Mask_Source", "Alpha (ZedAlpha)"}, {"Mosh", "0.7"},
                         {"Block", "0.05"},   {"Material", "Sparks"},             {"Debris", "0.5"}};
const Settings kLook2 = {{"Motion_Mode", "Motion"}, {"Scope", "Person"},    {"Mask_Source", "Luma Key"},
                         {"Luma_Key", "0.2"},       {"Material", "Sparks"}, {"Debris", "0.8"}};
const Settings kLook3 = {{"Scope", "Full Frame"}, {"Motion_Mode", "Motion"}, {"Motion_Sens", "0.5"}, {"Mosh", "0.5"},
                         {"Block", "0.08"},       {"Rate", "2"},             {"Material", "None"}};

// Pixels that changed by at most 10 over the last 8 input frames. The input must have at least 8
// frames.
std::vector<bool> StillParts(const Renders& r) { return Still(r.input.pictures, 8, 10); }
std::vector<bool> MovingParts(const Renders& r) { return Not(StillParts(r)); }
// Debris on the bottom tenth of the picture over the last 5 frames: what lies on the floor.
double FloorCover(const Frames& out, const Input& in) {
    std::vector<bool> bottom(kPixels);
    // From pixel index kPixels * 9 / 10, which is the start of row 162: the last 18 of the 180
    // rows.
    for (size_t px = kPixels * 9 / 10; px < kPixels; ++px) bottom[px] = true;
    double sum = 0;
    // The last 5 frames only, so the input must have at least 5 frames.
    for (size_t f = out.size() - 5; f < out.size(); ++f) sum += ShareDiffering(out[f], in.pictures[f], 8, &bottom);
    return sum / 5.0;
}
// The floor of 1e-6 turns a zero denominator into a very large ratio instead of a division by
// zero.
double Ratio(double a, double b) { return a / std::max(b, 1e-6); }
// Mean distance of the debris from the body in the last frame, in pixels.
double DebrisDistance(const Picture& out, const Picture& in) {
    // Distances are measured to the input's opaque body in the last frame.
    const auto dist = DistanceTo(Body(in, true));
    double sum = 0, n = 0;
    for (size_t px = 0; px < kPixels; ++px)
        if (ChannelDiff(out, in, px) > 8) sum += dist[px], ++n;
    return sum / std::max(n, 1.0);
}
// Share of the background (transparent in the input) with alpha above 8/255.
double BackgroundDrawn(const Picture& out, const Picture& in, const Picture* without = nullptr) {
    size_t n = 0, drawn = 0;
    for (size_t px = 0; px < kPixels; ++px)
        if (in[px * 4 + 3] == 0 && (without == nullptr || (*without)[px * 4 + 3] == 0)) ++n, drawn += out[px * 4 + 3] > 8;
    return double(drawn) / double(std::max<size_t>(n, 1));
}
// Body pixels of the input left less than half opaque.
double Holes(const Picture& out, const Picture& in) {
    double n = 0;
    // Only opaque body pixels of the input count, and each counts once when the output leaves it
    // below alpha 128.
    for (size_t px = 0; px < kPixels; ++px) n += in[px * 4 + 3] >= 250 && out[px * 4 + 3] < 128;
    return n;
}

// Fields in order: name, quote, source, frame count, settings a, settings b, the figure's wording,
// the measure, lo, hi and an optional sourceB. Empty settings {} render the defaults. For example,
// at 10 fps the Rate rows' 11 frames span times 1.0 to 2.0: one second, so Rate 4 should give
// exactly 4 changes.
const Claim kClaims[] = {
    // ---- THE CONTROLS
    {"BlockSetsTheBlockSize", "Block height as a share of the picture height", Source::WalkersStill, 1,
     With(kMoshed, {{"Block", "0.15"}, {"Warmth", "0"}}), With(kMoshed, {{"Block", "0.04"}, {"Warmth", "0"}}),
     "width of the smeared blocks' mosaic cells, Block 0.15 over Block 0.04 (3.75 by the block sizes)",
     [](const Renders& r) { return MeanRun(r.A()) / MeanRun(r.B()); }, 1.8, kAny},
    {"MoshZeroSmearsNoBlock", "Share of blocks that smear (up to half of them); 0: none", Source::WalkersStill, 1, kFlat, kInput,
     "largest difference from the input at Mosh 0, Warmth 0, in 1/255 steps",
     [](const Renders& r) { return MaxDiff(r.A(), r.In()); }, 0, 1},
    {"MoshSmearsUpToHalfTheBlocks", "Share of blocks that smear (up to half of them)", Source::WalkersStill, 1,
     With(kMoshed, {{"Warmth", "0"}}), kInput, "share of the pixels more than 8/255 off the input at Mosh 1",
     [](const Renders& r) { return ShareDiffering(r.A(), r.In(), 8); }, 0.1, 0.5},
    {"MoshSetsTheShare", "Share of blocks that smear", Source::WalkersStill, 1,
     {{"Mosh", "0.5"}, {"Rate", "0"}, {"Warmth", "0"}}, With(kMoshed, {{"Warmth", "0"}}),
     "share of the pixels off the input, Mosh 0.5 over Mosh 1",
     [](const Renders& r) { return ShareDiffering(r.A(), r.In(), 8) / ShareDiffering(r.B(), r.In(), 8); }, 0.35, 0.65},
    {"WarmthIsFullInSmearedBlocks", "Warm grade: full in smeared blocks", Source::WalkersStill, 1,
     With(kMoshed, {{"Warmth", "1"}}), With(kMoshed, {{"Warmth", "0"}}),
     "red over blue in the smeared blocks, Warmth 1 over Warmth 0 (2.8 by the grade)",
     [](const Renders& r) {
         // The smeared blocks are taken from the Warmth 0 render, where only the blocks differ
         // from the input.
         std::vector<bool> smeared(kPixels);
         for (size_t px = 0; px < kPixels; ++px) smeared[px] = ChannelDiff(r.B(), r.In(), px) > 8;
         // Dividing by the Warmth 0 ratio cancels the picture's own colour, leaving the effect of
         // the grade alone.
         return RedOverBlue(r.A(), smeared) / RedOverBlue(r.B(), smeared);
     },
     2.3, kAny},
    {"WarmthIsHalfElsewhere", "Warm grade: full in smeared blocks, half elsewhere", Source::WalkersStill, 1,
     With(kMoshed, {{"Warmth", "1"}}), With(kMoshed, {{"Warmth", "0"}}),
     "red over blue outside the smeared blocks, Warmth 1 over Warmth 0 (1.55 by the grade)",
     [](const Renders& r) {
         // Kept pixels are exactly equal to the input in the Warmth 0 render, so no smeared block
         // enters the measure.
         std::vector<bool> kept(kPixels);
         for (size_t px = 0; px < kPixels; ++px) kept[px] = ChannelDiff(r.B(), r.In(), px) == 0;
         // The same cancellation as above, on the pixels the blocks left alone.
         return RedOverBlue(r.A(), kept) / RedOverBlue(r.B(), kept);
     },
     1.3, 2.0},
    {"RateZeroFreezesTheBlocks", "Block reshuffles per second; 0 freezes them", Source::DancerStill, 11, {{"Rate", "0"}}, {{"Rate", "4"}},
     "changes of the picture over one second at Rate 0", [](const Renders& r) { return Changes(r.a); }, 0, 0},
    {"RateReshufflesThatOftenASecond", "Block reshuffles per second", Source::DancerStill, 11, {{"Rate", "0"}},
     {{"Rate", "4"}}, "changes of the picture over one second at Rate 4", [](const Renders& r) { return Changes(r.b); },
     4, 4},
    {"Volume3DShapesThePerson", "Lit volume look, shaped by the person mask", Source::DancerStill, 3,
     With(kFlat, {{"Scope", "Person"}, {"Volume_3D", "1"}}), With(kFlat, {{"Scope", "Person"}}),
     "share of the body's pixels the look changes by more than 8/255",
     [](const Renders& r) { const auto body = Body(r.In(), true); return ShareDiffering(r.A(), r.B(), 8, &body); }, 0.5, 1},
    {"MixZeroFadesTheBlocksGradeAndVolume3D", "Fades the blocks, the warm grade and Volume 3D",
     Source::WalkersStill, 3, With(kLuma, {{"Mix", "0"}, {"Mosh", "1"}, {"Warmth", "1"}, {"Volume_3D", "1"}}), kInput,
     "largest difference from the input at Mix 0, in 1/255 steps", [](const Renders& r) { return MaxDiff(r.A(), r.In()); },
     0, 1},
    {"MixZeroFadesTheLookOnAKeyedClip", "At 0 the blocks, the warm grade and Volume 3D are gone", Source::DancerStill, 3,
     With(kPerson, {{"Mix", "0"}, {"Mosh", "1"}, {"Warmth", "1"}, {"Volume_3D", "1"}}), kInput,
     "share of the pixels more than 2/255 off the input at Mix 0 (rounding at the soft edge)",
     [](const Renders& r) { return ShareDiffering(r.A(), r.In(), 2); }, 0, 0.001},
    {"MixZeroKeepsStudio3D", "0 is not a bypass: Studio 3D and debris stay", Source::DancerStill, 3,
     With(kPerson, {{"Mix", "0"}, {"Studio_3D", "1"}}), With(kPerson, {{"Mix", "0"}}),
     "share of the pixels Studio 3D changes by more than 8/255 at Mix 0",
     [](const Renders& r) { return ShareDiffering(r.A(), r.B(), 8); }, 0.08, 1},
    {"MixZeroKeepsDebris", "0 is not a bypass: Studio 3D and debris stay", Source::Dancer, 30, kSparks, kInput,
     "share of the picture the debris covers at Mix 0, per frame",
     [](const Renders& r) { return DebrisCover(r.a, r.input); }, 0.005, 1},
    {"MixZeroOnOpaqueFootageIsTheInput",
     "On a clip without transparency, \"Mix\" 0 with \"Studio 3D\" 0 and \"Material\" None shows the input as it is.",
     Source::Walkers, 16, With(kLuma, {{"Mix", "0"}, {"Motion_Mode", "Motion"}, {"Volume_3D", "1"}}), kInput,
     "largest difference from the input, in 1/255 steps", [](const Renders& r) { return MaxDiff(r.A(), r.In()); }, 0, 1},
    {"MixZeroStillCalmsAKeyedEdge", "on a clip with transparency \"Edge Smooth\" still calms its edge",
     Source::DancerFlicker, 12, With(kPerson, {{"Mix", "0"}, {"Edge_Smooth", "0.8"}}),
     With(kPerson, {{"Mix", "0"}, {"Edge_Smooth", "0"}}), "alpha change from frame to frame at Mix 0, Edge Smooth 0.8 over 0",
     [](const Renders& r) { return AlphaFlicker(r.a, 4) / AlphaFlicker(r.b, 4); }, 0, 0.6},
    {"MotionModeKeepsStillPartsAsTheyAre", "Motion: the effect shows only where the picture moves",
     Source::Walkers, 16, kMotion, {}, "share of the still parts showing the effect, Motion",
     [](const Renders& r) { return Shows(r.A(), r.In(), StillParts(r)); }, 0, 0.01},
    {"NoMotionShowsTheEffectOnStillParts", "Motion: the effect shows only where the picture moves", Source::Walkers, 16,
     kMotion, {}, "share of the still parts showing the effect, No Motion",
     [](const Renders& r) { return Shows(r.B(), r.In(), StillParts(r)); }, 0.4, 1},
    {"MotionModeShowsTheEffectWherePeopleMove", "Motion: the effect shows only where the picture moves",
     Source::Walkers, 16, kMotion, {}, "share of the moving parts showing the effect, Motion over No Motion",
     [](const Renders& r) { const auto m = MovingParts(r); return Shows(r.A(), r.In(), m) / Shows(r.B(), r.In(), m); },
     0.4, 1},
    {"MotionModeOnAStillPictureShowsTheInput", "a still picture shows nothing",
     Source::WalkersStill, 3, kMotion, kInput, "largest difference from the input, in 1/255 steps",
     [](const Renders& r) { return MaxDiff(r.A(), r.In()); }, 0, 1},
    {"MotionZeroIsNoMotion", "Strength of the motion reveal; 0 is the same as No Motion", Source::Walkers, 16,
     With(kMotion, {{"Motion", "0"}}), {}, "largest difference between the two, in 1/255 steps",
     [](const Renders& r) { return MaxDiff(r.A(), r.B()); }, 0, 0},
    {"MotionSetsTheStrength", "Strength of the motion reveal", Source::Walkers, 16,
     With(kMotion, {{"Motion", "0.5"}}), With(kMotion, {{"Motion", "0"}}),
     "summed difference from the input in the still parts, Motion 0.5 over Motion 0",
     [](const Renders& r) {
         // Only the still parts count, where Motion mode should hold the effect back.
         const auto still = StillParts(r);
         auto sum = [&](const Picture& p) {
             // Sums the absolute RGB difference from the input's last frame; alpha is left out.
             double total = 0;
             for (size_t px = 0; px < kPixels; ++px)
                 if (still[px])
                     for (int c = 0; c < 3; ++c)
                         total += std::abs(int(p[px * 4 + size_t(c)]) - int(r.In()[px * 4 + size_t(c)]));
             return total;
         };
         // Motion 0 renders like No Motion, so the denominator is the full effect on the still
         // parts.
         return sum(r.A()) / sum(r.B());
     },
     0.4, 0.6},
    {"MotionSensCountsSmallerMovement", "How little movement counts as movement (high: noise too)",
     Source::Walkers, 16, With(kMotion, {{"Motion_Sens", "1"}}), With(kMotion, {{"Motion_Sens", "0"}}),
     "share of the still parts (changing by at most 10/255) showing the effect, Motion Sens 1 over 0",
     [](const Renders& r) {
         // Motion Sens 0 may show the effect on no still pixel; Ratio keeps that from dividing by
         // zero.
         const auto still = StillParts(r);
         return Ratio(Shows(r.A(), r.In(), still), Shows(r.B(), r.In(), still));
     },
     3, kAny},
    {"MotionDecayKeepsRevealedAreas", "How long revealed areas stay revealed", Source::Walkers, 16,
     With(kMotion, {{"Motion_Decay", "0.99"}}), With(kMotion, {{"Motion_Decay", "0"}}),
     "share of the picture showing the effect, Motion Decay 0.99 over 0",
     [](const Renders& r) { return ShareDiffering(r.A(), r.In(), 12) / ShareDiffering(r.B(), r.In(), 12); }, 2.5, kAny},
    {"Studio3DShapesThePerson", "Studio-lit \"3D\" look, shaped by the person mask", Source::DancerStill, 3,
     With(kPerson, {{"Studio_3D", "1"}}), kPerson, "share of the body's pixels the look changes by more than 8/255",
     [](const Renders& r) { const auto body = Body(r.In(), true); return ShareDiffering(r.A(), r.B(), 8, &body); }, 0.5, 1},
    {"DebrisNeedsAMaterial", "How often pieces break off; needs a Material", Source::Dancer, 30, With(kDebrisOnly, {{"Material", "None"}}),
     kInput, "largest difference from the input with Material None, Debris 1, in 1/255 steps",
     [](const Renders& r) { return MaxDiff(r.A(), r.In()); }, 0, 0},
    {"DebrisSetsHowOften", "\"Debris\" sets how often pieces break off.", Source::Dancer, 30, kSparks,
     With(kSparks, {{"Debris", "0.03"}}), "debris cover, Debris 1 over Debris 0.03",
     [](const Renders& r) { return Ratio(DebrisCover(r.a, r.input), DebrisCover(r.b, r.input)); }, 2, kAny},
    {"DebrisAboveATenthMostlyRenews", "on a busy dancer values above about 0.1 mostly renew them faster",
     Source::Dancer, 30, kSparks, With(kSparks, {{"Debris", "0.1"}}), "debris cover, Debris 1 over Debris 0.1",
     [](const Renders& r) { return Ratio(DebrisCover(r.a, r.input), DebrisCover(r.b, r.input)); }, 1, 2},
    {"DebrisFromAWalkingCouple", "pieces are born only where the outline moves. A dancer's arms and legs throw plenty, people walking through the picture a few",
     Source::Walkers, 40, kLumaFragments, kLumaFragments,
     "pixels the debris covers, summed over 40 frames of a couple walking across",
     [](const Renders& r) { return DebrisCover(r.a, r.input) * double(kPixels) * 40.0; }, 100, kAny, Source::Standing},
    {"DebrisNoneFromAStandingMan", "a still performer, or a talking head, none", Source::Walkers, 40,
     kLumaFragments, kLumaFragments, "pixels the debris covers, summed over 40 frames of a man standing",
     [](const Renders& r) { return DebrisCover(r.b, r.inputB) * double(kPixels) * 40.0; }, 0, 0, Source::Standing},
    {"DebrisNoneFromAStillDancer", "a still performer, or a talking head, none", Source::Dancer, 30, kSparks, kSparks,
     "share of the picture the debris covers, the dancer held still",
     [](const Renders& r) { return DebrisCover(r.b, r.inputB); }, 0, 0, Source::DancerStill},
    {"GroundHoldsTheDebris", "Floor under the debris; below 0.5 no floor", Source::DancerLeaves, 45, kSolid,
     With(kSolid, {{"Ground", "0"}}), "debris on the bottom tenth after the dancer left, Ground 1 over Ground 0",
     [](const Renders& r) { return Ratio(FloorCover(r.a, r.input), FloorCover(r.b, r.input)); }, 2, kAny},
    {"CollideZeroLetsDebrisThrough", "Debris contact with body, floor and sides; 0: none", Source::DancerLeaves,
     45, kSolid, With(kSolid, {{"Collide", "0"}}),
     "debris on the bottom tenth after the dancer left, Collide 1 over Collide 0",
     [](const Renders& r) { return Ratio(FloorCover(r.a, r.input), FloorCover(r.b, r.input)); }, 2, kAny},
    {"MaterialAutoIsDigital", "\"Auto\" picks Digital", Source::Dancer, 12,
     With(kDebrisOnly, {{"Material", "Auto"}}), With(kDebrisOnly, {{"Material", "Digital"}}),
     "largest difference between the two, in 1/255 steps", [](const Renders& r) { return MaxDiff(r.A(), r.B()); }, 0, 0},
    {"EdgeSmoothCalmsAFlickeringMask", "Calms a flickering person mask", Source::DancerFlicker, 12,
     With(kFlat, {{"Scope", "Person"}, {"Edge_Smooth", "0.8"}}), With(kFlat, {{"Scope", "Person"}, {"Edge_Smooth", "0"}}),
     "alpha change from frame to frame, Edge Smooth 0.8 over 0",
     [](const Renders& r) { return AlphaFlicker(r.a, 4) / AlphaFlicker(r.b, 4); }, 0, 0.6},
    {"InertiaThrowsTheDebrisFarther", "How hard debris is thrown along with the body", Source::Dancer, 30,
     With(kDebrisOnly, {{"Material", "Fragment"}, {"Inertia", "2"}}),
     With(kDebrisOnly, {{"Material", "Fragment"}, {"Inertia", "0"}}),
     "mean distance of the debris from the body, Inertia 2 over Inertia 0",
     [](const Renders& r) { return Ratio(DebrisDistance(r.A(), r.In()), DebrisDistance(r.B(), r.In())); }, 1.5, kAny},
    {"InertiaLeavesThePictureInPlace", "the picture itself does not swing", Source::Dancer, 15,
     With(kPerson, {{"Inertia", "2"}}), With(kPerson, {{"Inertia", "0"}}),
     "largest difference between the two, in 1/255 steps", [](const Renders& r) { return MaxDiff(r.A(), r.B()); }, 0, 0},
    {"FullFrameThrowsNoDebris", "Full Frame: the whole picture counts as the person (no debris)", Source::Dancer,
     15, {{"Scope", "Full Frame"}, {"Material", "Sparks"}, {"Debris", "1"}}, {},
     "largest difference between the two, in 1/255 steps", [](const Renders& r) { return MaxDiff(r.A(), r.B()); }, 0, 0},
    // ---- WHAT SCOPE AND THE PERSON MASK DO
    {"ScopeLeavesTheBlocksOnTheWholePicture",
     "On a still picture, \"Scope\", \"Mask Source\" and \"Luma Key\" change nothing unless a 3D look or debris is on.",
     Source::WalkersStill, 3, kLuma, {}, "largest difference between the two, in 1/255 steps",
     [](const Renders& r) { return MaxDiff(r.A(), r.B()); }, 0, 0},
    {"ScopeLeavesTheBlocksOnAKeyedClip", "It does not keep the blocks or the warm grade on the person: they cover the whole picture at any \"Scope\".",
     Source::DancerStill, 3, kPerson, {}, "share of the pixels more than 2/255 apart",
     [](const Renders& r) { return ShareDiffering(r.A(), r.B(), 2); }, 0, 0.001},
    {"ScopeSteersTheSmearOfMovingBlocks", "how the blocks smear along the person's movement",
     Source::Walkers, 16, kLuma, {}, "share of the pixels more than 8/255 apart",
     [](const Renders& r) { return ShareDiffering(r.A(), r.B(), 8); }, 0.002, 0.2},
    {"AlphaOnOpaqueFootageIsFullFrame",
     "all of it counts as the person, exactly as with \"Scope\" Full Frame, and there is no outline for debris",
     Source::Walkers, 16, {{"Scope", "Person"}, {"Mask_Source", "Alpha (ZedAlpha)"}, {"Material", "Sparks"}, {"Debris", "1"}},
     {}, "largest difference between the two, in 1/255 steps",
     [](const Renders& r) { return MaxDiff(r.A(), r.B()); }, 0, 0},
    {"LumaKeyTakesTheBrighterPartsAsThePerson", "everything brighter than \"Luma Key\" is the person",
     Source::WalkersStill, 3,
     With(kFlat, {{"Scope", "Person"}, {"Mask_Source", "Luma Key"}, {"Luma_Key", "0.6"}, {"Volume_3D", "1"}}),
     With(kFlat, {{"Scope", "Person"}, {"Mask_Source", "Luma Key"}, {"Luma_Key", "0.2"}, {"Volume_3D", "1"}}),
     "mean input luma of what Volume 3D changes, Luma Key 0.6 minus Luma Key 0.2",
     [](const Renders& r) { return LumaOfChanged(r.A(), r.In()) - LumaOfChanged(r.B(), r.In()); }, 0.12, kAny},
    {"RenderScaleHalfRendersFewerPixels", "Render size", Source::WalkersStill, 1,
     With(kFlat, {{"Render_Scale", "50%"}}), With(kFlat, {{"Render_Scale", "Full"}}),
     "sharpness (mean difference of neighbouring pixels), 50% over Full",
     [](const Renders& r) { return Sharpness(r.A()) / Sharpness(r.B()); }, 0, 0.8},
    {"RenderScaleAutoIsFull", "Auto is Full up to 3840x2160", Source::WalkersStill, 1,
     {{"Render_Scale", "Auto"}}, {{"Render_Scale", "Full"}}, "largest difference between the two, in 1/255 steps",
     [](const Renders& r) { return MaxDiff(r.A(), r.B()); }, 0, 0},
    {"MoshCarriesTransparencyIntoTheBody",
     "it carries the background's transparency with it",
     Source::DancerStill, 1, kMoshed, {{"Mosh", "0.2"}, {"Rate", "0"}},
     "body pixels left less than half opaque, Mosh 1 over Mosh 0.2",
     [](const Renders& r) { return Holes(r.A(), r.In()) / std::max(Holes(r.B(), r.In()), 1.0); }, 2.5, kAny},
    // ---- THREE STARTING LOOKS
    {"Look1SparksBreakAwayFromTheBody", "the sparks break away from it", Source::Dancer, 30, kLook1,
     With(kLook1, {{"Material", "None"}}), "share of the background lit by sparks (transparent without them)",
     [](const Renders& r) { return BackgroundDrawn(r.A(), r.In(), &r.B()); }, 0.005, 1},
    {"Look1StaysOnTheBody", "The effect stays on the body", Source::Dancer, 30, kLook1,
     With(kLook1, {{"Material", "None"}}), "share of the background the effect draws on, without the sparks",
     [](const Renders& r) { return BackgroundDrawn(r.B(), r.In()); }, 0, 0.03},
    {"Look2KeepsTheStillParts", "The still parts of the picture stay as they are", Source::Walkers, 24, kLook2,
     With(kLook2, {{"Material", "None"}}), "share of the still parts showing the effect (without the sparks)",
     [](const Renders& r) { return Shows(r.B(), r.In(), StillParts(r)); }, 0, 0.01},
    {"Look2BreaksUpWhoMoves", "whoever moves breaks up into blocks", Source::Walkers, 24, kLook2,
     With(kLook2, {{"Material", "None"}}), "share of the moving parts showing the effect",
     [](const Renders& r) { return Shows(r.B(), r.In(), MovingParts(r)); }, 0.2, 1},
    {"Look2SparksFlyOffWhoMoves", "sparks fly off outlines that move between dark and bright parts",
     Source::Walkers, 24, kLook2, With(kLook2, {{"Material", "None"}}),
     "pixels the sparks change, summed over the 24 frames",
     [](const Renders& r) {
         // Compares the two renders frame by frame, so every difference comes from the sparks.
         double sum = 0;
         // The share is scaled back to a pixel count per frame and summed over all 24 frames.
         for (size_t f = 0; f < r.a.size(); ++f) sum += ShareDiffering(r.a[f], r.b[f], 8) * double(kPixels);
         return sum;
     },
     100, kAny},
    {"Look3KeepsTheStillPartsCalm", "the still parts of the picture stay calm", Source::Walkers, 16, kLook3,
     With(kLook3, {{"Motion_Mode", "No Motion"}}), "share of the still parts showing the effect",
     [](const Renders& r) { return Shows(r.A(), r.In(), StillParts(r)); }, 0, 0.01},
    {"Look3BreaksUpWhatMoves", "Only what moves breaks up", Source::Walkers, 16, kLook3,
     With(kLook3, {{"Motion_Mode", "No Motion"}}), "share of the moving parts showing the effect",
     [](const Renders& r) { return Shows(r.A(), r.In(), MovingParts(r)); }, 0.2, 1},
};

// The guide lists each starting look's settings as the rows render them.
TEST(GuideLooks, AreTheSettingsTheRowsRender) {
    // Looks are numbered 1 to 3 in the order of the list below.
    int number = 0;
    for (const Settings* look : {&kLook1, &kLook2, &kLook3}) {
        std::string listed;
        for (const auto& [name, value] : *look) {
            std::string shown = name;
            // Parameter names use underscores and the guide uses spaces. For example, Mask_Source
            // becomes Mask Source.
            std::replace(shown.begin(), shown.end(), '_', ' ');
            listed += (listed.empty() ? "" : ", ") + shown + " " + value;
        }
        // Only checks that some "1. ", "2. " or "3. " appears somewhere in the guide, not where.
        EXPECT_NE(GuideText().find(std::to_string(++number) + ". "), std::string::npos);
        // The listing must follow a colon and be followed by a space, with the settings in the
        // same order as the row's settings.
        EXPECT_NE(GuideText().find(": " + listed + " "), std::string::npos) << "look " << number << ": " << listed;
    }
}

// gtest uses the row's name as the test name, so each name must be unique and made only of
// letters, digits and underscores.
std::string RowName(const ::testing::TestParamInfo<Claim>& info) { return info.param.name; }
INSTANTIATE_TEST_SUITE_P(Guide, GuideClaim, ::testing::ValuesIn(kClaims), RowName);

}  // namespace
