// "fxhost play" in a real window on an X server of the test's own, driven by
// synthetic key events (XTest) and read back from the screen (XGetImage).
#include "ChildProcess.h"
#include "DisplayServer.h"
#include "ImageIO.h"
#include "TestSupport.h"
#include "TextOverlay.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <thread>

namespace fxhost {
namespace {

using namespace std::chrono_literals;
using test::TempPath;
using test::TestPluginPath;

#ifdef FXHOST_TEST_PROGRAM
const char* const kProgram = FXHOST_TEST_PROGRAM;
#else
const char* const kProgram = "";
#endif

// A run of the player: the program in a thread of the test's own, with a
// time limit, so that a hung player fails the test instead of hanging it.
class PlayRun {
public:
    explicit PlayRun(std::vector<std::string> arguments) {
        std::vector<std::string> argv = {kProgram, "play"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        exit_ = std::async(std::launch::async, [argv] {
            bool timedOut = false;
            std::string error;
            return RunToCompletion(argv, 300.0, &timedOut, &error);
        });
    }
    ~PlayRun() {
        if (exit_.valid()) exit_.wait();
    }
    // The exit status, waiting at most `limit`; -2 when still running.
    int Exit(std::chrono::seconds limit = 120s) {
        if (exit_.wait_for(limit) != std::future_status::ready) return -2;
        return exit_.get();
    }
    bool Running() { return exit_.wait_for(0s) != std::future_status::ready; }

private:
    std::future<int> exit_;
};

// An RGB screenshot, rows top-down.
struct Screen {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* At(int x, int y) const { return &rgb[(size_t(y) * width + x) * 3]; }
    bool White(int x, int y) const { return At(x, y)[0] == 255 && At(x, y)[1] == 255 && At(x, y)[2] == 255; }
};

class PlayTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // A server of our own (DisplayServer starts Xvfb when DISPLAY is
        // unset): its keyboard focus and screen are ours alone.
        unsetenv("DISPLAY");
        std::string error;
        DisplayServer* server = DisplayServer::Get(&error);
        ASSERT_TRUE(server) << error;
        setenv("DISPLAY", server->Name().c_str(), 1);
        display_ = static_cast<Display*>(server->NativeDisplay());
        int event = 0, reply = 0, major = 0, minor = 0;
        ASSERT_TRUE(XTestQueryExtension(display_, &event, &reply, &major, &minor)) << "no XTEST on the server";
    }

    void SetUp() override {
        if (std::string(kProgram).empty() || TestPluginPath().empty()) GTEST_SKIP() << "no fxhost or plugin in this build";
        plugin_ = TestPluginPath();
        folder_ = TempPath("play");
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        // Repeatable pictures; no pass-time line in the overlay.
        setenv("FX_DEMO_CLOCK", "1", 1);
        unsetenv("FX_PASS_TIMES");
    }

    // The player's window once it is on screen, or 0.
    static Window FindWindow(PlayRun& run, std::chrono::seconds limit = 90s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline && run.Running()) {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count);
            Window found = 0;
            for (unsigned i = 0; i < count && !found; ++i) {
                char* name = nullptr;
                XWindowAttributes attributes = {};
                if (XFetchName(display_, children[i], &name) && name &&
                    std::string(name).rfind("fxhost play: ", 0) == 0 &&
                    XGetWindowAttributes(display_, children[i], &attributes) && attributes.map_state == IsViewable)
                    found = children[i];
                if (name) XFree(name);
            }
            if (children) XFree(children);
            if (found) {
                XSetInputFocus(display_, found, RevertToPointerRoot, CurrentTime);
                XSync(display_, False);
                return found;
            }
            std::this_thread::sleep_for(50ms);
        }
        return 0;
    }

    static void Key(KeySym symbol, bool shift = false) {
        const KeyCode shiftCode = XKeysymToKeycode(display_, XK_Shift_L);
        const KeyCode code = XKeysymToKeycode(display_, symbol);
        if (shift) XTestFakeKeyEvent(display_, shiftCode, True, 0);
        XTestFakeKeyEvent(display_, code, True, 0);
        XTestFakeKeyEvent(display_, code, False, 0);
        if (shift) XTestFakeKeyEvent(display_, shiftCode, False, 0);
        XSync(display_, False);
    }

    static Screen Shot(Window window) {
        XWindowAttributes attributes = {};
        XGetWindowAttributes(display_, window, &attributes);
        Screen screen;
        XImage* image = XGetImage(display_, window, 0, 0, unsigned(attributes.width), unsigned(attributes.height),
                                  AllPlanes, ZPixmap);
        if (!image) return screen;
        screen.width = attributes.width;
        screen.height = attributes.height;
        screen.rgb.resize(size_t(screen.width) * screen.height * 3);
        const auto channel = [](unsigned long pixel, unsigned long mask) {
            int shift = 0;
            while (mask && !(mask & 1)) {
                mask >>= 1;
                ++shift;
            }
            return uint8_t(((pixel >> shift) & mask) * 255 / (mask ? mask : 1));
        };
        for (int y = 0; y < screen.height; ++y)
            for (int x = 0; x < screen.width; ++x) {
                const unsigned long pixel = XGetPixel(image, x, y);
                uint8_t* out = &screen.rgb[(size_t(y) * screen.width + x) * 3];
                out[0] = channel(pixel, image->red_mask);
                out[1] = channel(pixel, image->green_mask);
                out[2] = channel(pixel, image->blue_mask);
            }
        XDestroyImage(image);
        return screen;
    }

    // Presses s until the player has saved play_NNNN.txt and its frame, and
    // `accept` takes the command line; answers the save's path without its
    // extension, or "" when none was taken in time. A press before the first
    // frame saves nothing (the player says so), and is made again.
    std::string SaveUntil(const std::function<bool(const std::string&)>& accept, int first = 0) {
        const auto deadline = std::chrono::steady_clock::now() + 180s;
        int n = first;
        while (std::chrono::steady_clock::now() < deadline) {
            char name[32];
            std::snprintf(name, sizeof name, "play_%04d", n);
            const std::string base = (std::filesystem::path(folder_) / name).string();
            Key(XK_s);
            std::string line;
            for (const auto wait = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < wait;) {
                std::ifstream file(base + ".txt");
                std::getline(file, line);
                if (!line.empty() && file.good()) break;
                line.clear();
                std::this_thread::sleep_for(50ms);
            }
            if (line.empty()) continue;
            if (accept(line)) return base;
            ++n;
            std::this_thread::sleep_for(500ms);
        }
        return "";
    }

    static inline Display* display_ = nullptr;
    std::string plugin_, folder_;
};

std::string ReadLine(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

TEST_F(PlayTest, KeysChangeParametersAndTheSavedCommandLineRendersTheSavedFrame) {
    PlayRun run({plugin_, "--size", "320x180", "--deterministic", "--check-host-state", "--out", folder_});
    ASSERT_TRUE(FindWindow(run)) << "no player window";
    // A first save: frames are running. Then Mosh two steps up and Warmth
    // four down, while they run.
    ASSERT_FALSE(SaveUntil([](const std::string&) { return true; }).empty());
    Key(XK_Down);
    Key(XK_Right);
    Key(XK_Right);
    Key(XK_Down);
    for (int i = 0; i < 4; ++i) Key(XK_Left);
    const std::string base = SaveUntil([](const std::string& line) {
        return line.find(":Mosh=0.7 ") != std::string::npos && line.find(":Warmth=0.5 ") != std::string::npos;
    }, 1);
    Key(XK_q);
    EXPECT_EQ(run.Exit(), 0);
    ASSERT_FALSE(base.empty()) << "no saved command line with both changes";
    const std::string line = ReadLine(base + ".txt");
    EXPECT_EQ(line.rfind(std::string("FX_DEMO_CLOCK=1 ") + kProgram + " render ", 0), 0u) << line;
    // Made while frames ran: at a frame after the first.
    EXPECT_EQ(line.find("--set-at 0:"), std::string::npos) << line;

    // The saved command line, as it stands, renders the saved frame again.
    bool timedOut = false;
    std::string error;
    ASSERT_EQ(RunToCompletion({"/bin/sh", "-c", line}, 300.0, &timedOut, &error), 0) << line << " " << error;
    std::istringstream words(line.substr(line.find("--frames ") + 9));
    int frames = 0;
    words >> frames;
    ASSERT_GT(frames, 0) << line;
    char last[32];
    std::snprintf(last, sizeof last, "frame_%04d.png", frames - 1);
    const std::filesystem::path saved = folder_ + "/saved", rendered = folder_ + "/rendered";
    std::filesystem::create_directories(saved);
    std::filesystem::create_directories(rendered);
    std::filesystem::copy_file(base + ".png", saved / last);
    std::filesystem::copy_file(std::filesystem::path(base) / last, rendered / last);
    EXPECT_EQ(RunToCompletion({kProgram, "compare", saved.string(), rendered.string(), "--tolerance", "1",
                               "--max-over", "0"},
                              60.0, &timedOut, &error),
              0)
        << "the saved frame differs from the rendered one: " << line;
}

// Whether the screen's pixels in the box (x, y, width, height) are white
// exactly where `quads` (font units, at `scale`, from (x, y)) cover them.
::testing::AssertionResult TextDrawnAt(const Screen& screen, int x, int y, int width, int height,
                                       const std::vector<GlyphQuad>& quads, int scale) {
    int wrong = 0, glyphPixels = 0;
    for (int py = y; py < y + height; ++py)
        for (int px = x; px < x + width; ++px) {
            // A pixel is the glyph's when its centre is inside a quad.
            const double cx = px + 0.5 - x, cy = py + 0.5 - y;
            bool glyph = false;
            for (const GlyphQuad& q : quads)
                glyph = glyph || (cx > double(q.x0) * scale && cx < double(q.x1) * scale && cy > double(q.y0) * scale &&
                                  cy < double(q.y1) * scale);
            glyphPixels += glyph ? 1 : 0;
            wrong += glyph != screen.White(px, py) ? 1 : 0;
        }
    if (wrong == 0 && glyphPixels > 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong << " pixels differ from the text's " << glyphPixels
                                         << " glyph pixels";
}

int TextWidth(const std::vector<GlyphQuad>& quads) {
    float right = 0.0f;
    for (const GlyphQuad& q : quads) right = std::max(right, q.x1);
    return int(std::ceil(right));
}

TEST_F(PlayTest, TheOverlayIsTheFontsTextAndGoesWhenSwitchedOff) {
    PlayRun run({plugin_, "--size", "800x450", "--deterministic", "--out", folder_});
    const Window window = FindWindow(run);
    ASSERT_TRUE(window) << "no player window";
    // A saved frame shows that frames were drawn; then pause: a deterministic
    // run then holds its picture.
    ASSERT_FALSE(SaveUntil([](const std::string&) { return true; }).empty());
    Key(XK_space);
    std::this_thread::sleep_for(1s);
    const Screen on = Shot(window);
    Key(XK_o);
    std::this_thread::sleep_for(1s);
    const Screen off = Shot(window);
    Key(XK_Escape);
    EXPECT_EQ(run.Exit(), 0);
    ASSERT_EQ(on.width, 800);
    ASSERT_EQ(off.width, 800);

    // The parameter lines follow the two lines of figures and a blank one.
    const int scale = OverlayScale(on.height);
    ASSERT_EQ(scale, 1);
    const struct {
        int line;
        std::string name, value;
    } shown[] = {{3, "> Block", "0.04"}, {4, "  Mosh", "0.6"}, {5, "  Warmth", "0.7"}};
    for (const auto& s : shown) {
        int x = 0, y = 0;
        OverlayLineOrigin(s.line, scale, &x, &y);
        const int rowHeight = kOverlayLineUnits * scale;
        const std::vector<GlyphQuad> name = GlyphQuads(s.name), value = GlyphQuads(s.value);
        const int nameWidth = (TextWidth(name) + kOverlayColumnGap / 2) * scale;
        EXPECT_TRUE(TextDrawnAt(on, x, y, nameWidth, rowHeight, name, scale)) << s.name;
        // The value is in the column to the right: somewhere on the line the
        // value's text is drawn exactly.
        bool found = false;
        for (int column = x + nameWidth; column + TextWidth(value) * scale < on.width && !found; ++column)
            found = TextDrawnAt(on, column, y, TextWidth(value) * scale, rowHeight, value, scale);
        EXPECT_TRUE(found) << s.name << " " << s.value;

        // Off: the bare picture, which the panel darkens where there is no glyph.
        int glyphsWhiteOff = 0, glyphs = 0;
        for (int py = y; py < y + rowHeight; ++py)
            for (int px = x; px < x + nameWidth; ++px) {
                if (on.White(px, py)) {
                    ++glyphs;
                    glyphsWhiteOff += off.White(px, py) ? 1 : 0;
                    continue;
                }
                for (int c = 0; c < 3; ++c) {
                    const double darkened = off.At(px, py)[c] * (1.0 - kOverlayPanelAlpha);
                    ASSERT_LE(std::fabs(on.At(px, py)[c] - darkened), 1.0)
                        << "at " << px << "," << py << ": " << int(on.At(px, py)[c]) << " on, "
                        << int(off.At(px, py)[c]) << " off";
                }
            }
        EXPECT_LT(glyphsWhiteOff * 4, glyphs) << s.name << ": the text is still there with the overlay off";
    }
    // Nothing of the overlay right of its panel or below it.
    for (int y = 0; y < on.height; ++y)
        for (int x = 0; x < on.width; ++x) {
            if (x < 700 && y < 400) continue;
            ASSERT_EQ(std::memcmp(on.At(x, y), off.At(x, y), 3), 0) << "at " << x << "," << y;
        }
}

TEST_F(PlayTest, ACameraIsReadThroughFFmpegOnItsOwnThread) {
    // ffmpeg's lavfi test source stands in for a camera: the same path as
    // v4l2 or dshow, paced as a camera delivers.
    PlayRun run({plugin_, "--size", "320x180", "--camera", "lavfi:color=c=0x3060C0:size=160x90:rate=30", "--set",
                 "Mix=0", "--out", folder_});
    ASSERT_TRUE(FindWindow(run)) << "no player window";
    Image frame;
    const std::string base = SaveUntil([&](const std::string&) {
        std::vector<std::filesystem::path> saves;
        for (const auto& entry : std::filesystem::directory_iterator(folder_))
            if (entry.path().extension() == ".png") saves.push_back(entry.path());
        std::sort(saves.begin(), saves.end());
        std::string error;
        if (saves.empty() || !ReadPNG(saves.back().string(), &frame, &error)) return false;
        const uint8_t* centre = &frame.rgba[(size_t(frame.height / 2) * frame.width + frame.width / 2) * 4];
        return std::abs(centre[0] - 0x30) <= 3 && std::abs(centre[1] - 0x60) <= 3 && std::abs(centre[2] - 0xC0) <= 3 &&
               centre[3] == 255;
    });
    Key(XK_q);
    EXPECT_EQ(run.Exit(), 0);
    EXPECT_FALSE(base.empty()) << "the camera's colour never reached a saved frame";
}

TEST_F(PlayTest, TheOutputFollowsTheWindowOnceItsSizeHolds) {
    PlayRun run({plugin_, "--size", "320x180", "--check-host-state", "--out", folder_});
    const Window window = FindWindow(run);
    ASSERT_TRUE(window) << "no player window";
    XResizeWindow(display_, window, 400, 224);
    XSync(display_, False);
    Image frame;
    const std::string base = SaveUntil([&](const std::string& line) {
        std::string error;
        std::vector<std::filesystem::path> saves;
        for (const auto& entry : std::filesystem::directory_iterator(folder_))
            if (entry.path().extension() == ".png") saves.push_back(entry.path());
        std::sort(saves.begin(), saves.end());
        return line.find("--size 400x224") != std::string::npos && !saves.empty() &&
               ReadPNG(saves.back().string(), &frame, &error) && frame.width == 400 && frame.height == 224;
    });
    // The window's close button ends the run as q does.
    XEvent close = {};
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    close.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = long(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    XSendEvent(display_, window, False, NoEventMask, &close);
    XSync(display_, False);
    EXPECT_EQ(run.Exit(), 0);
    EXPECT_FALSE(base.empty()) << "no saved frame of the window's new size";
}

}  // namespace
}  // namespace fxhost
