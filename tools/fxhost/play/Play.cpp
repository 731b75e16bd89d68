// "play": the plugin driven as a host drives it, live in a window. Each
// frame: keys, a resize that has held, host time and beat, the input's
// frame, code 17 into the host framebuffer with its offset viewport, then
// the picture and the overlay on the window, and the swap.
#include "PlayOptions.h"

#include "Bench.h"
#include "ChildProcess.h"
#include "Commands.h"
#include "Controls.h"
#include "ImageIO.h"
#include "Interrupt.h"
#include "LiveInput.h"
#include "OutputFiles.h"
#include "PlayWindow.h"
#include "PlayedPlugin.h"
#include "PluginQuery.h"
#include "Presenter.h"
#include "SavedRun.h"
#include "Session.h"
#include "StderrTee.h"
#include "TextOverlay.h"
#include "Utf8Path.h"

#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace fxhost {

namespace {

using Clock = std::chrono::steady_clock;

// A window size must hold this long before the output follows it, so that a
// dragged window does not re-create the targets every frame.
constexpr double kResizeHoldSeconds = 0.3;
// The overlay's frame figures cover the last second.
constexpr double kStatsSeconds = 1.0;
// Longest log message the overlay shows.
constexpr size_t kLogShown = 100;

// Seconds from a to b as a double; negative when b comes before a.
double SecondsBetween(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Formats value with the given number of decimals, so Fixed(16.666, 1) gives "16.7"; output longer
// than the 32-byte buffer is cut short.
std::string Fixed(double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// The plugin's process call times and the frames shown, over the last second.
class FrameStats {
public:
    // Records one process call's duration in milliseconds, stamped with the time it ended, then
    // drops entries older than kStatsSeconds from both deques.
    void Frame(Clock::time_point now, double ms) {
        frames_.emplace_back(now, ms);
        Trim(now);
    }
    void Shown(Clock::time_point now) {
        shown_.push_back(now);
        Trim(now);
    }
    bool Empty() const { return frames_.empty(); }
    // Upper median: copies and sorts the durations and takes the element at size/2, so 2, 3, 5 and
    // 9 ms give 5; an empty window gives 0.
    double Median() const {
        std::vector<double> ms;
        for (const auto& frame : frames_) ms.push_back(frame.second);
        std::sort(ms.begin(), ms.end());
        return ms.empty() ? 0.0 : ms[ms.size() / 2];
    }
    double Worst() const {
        double worst = 0.0;
        for (const auto& frame : frames_) worst = std::max(worst, frame.second);
        return worst;
    }
    // Counts intervals from the oldest kept swap up to now, so 31 swaps with the oldest 1.0 s ago
    // give 30; the 1 ms floor keeps the division finite, and fewer than two swaps give 0.
    double ShownPerSecond(Clock::time_point now) const {
        if (shown_.size() < 2) return 0.0;
        const double span = std::max(SecondsBetween(shown_.front(), now), 1e-3);
        return double(shown_.size() - 1) / span;
    }

private:
    // Age is measured against the caller's now, so entries only leave when Frame or Shown is
    // called; each call trims both deques.
    void Trim(Clock::time_point now) {
        while (!frames_.empty() && SecondsBetween(frames_.front().first, now) > kStatsSeconds) frames_.pop_front();
        while (!shown_.empty() && SecondsBetween(shown_.front(), now) > kStatsSeconds) shown_.pop_front();
    }
    // Each entry pairs the end of a process call with its duration in milliseconds.
    std::deque<std::pair<Clock::time_point, double>> frames_;
    std::deque<Clock::time_point> shown_;
};

// What the plugin says on other threads' terms: its pass-time lines (through
// the standard-error tee) and its log callback.
struct PluginVoice {
    // Guards every field below: Line and Log are called off the main thread while OverlayLines
    // reads the fields on it.
    std::mutex mutex;
    bool hasPasses = false;
    PassTimes passes;
    // Set by a pass-time line so that only a physics line after it is attached to those passes.
    bool waitingForPhysics = false;
    std::string lastLog;

    // A pass-time line replaces the passes wholesale and arms waitingForPhysics; a physics line
    // counts only while armed and disarms it, so a stray physics line never lands on passes it
    // does not belong to.
    void Line(const std::string& line) {
        PassTimes parsed;
        double physics = 0.0;
        std::lock_guard<std::mutex> lock(mutex);
        if (ParsePassTimesLine(line, &parsed)) {
            passes = parsed;
            hasPasses = true;
            waitingForPhysics = true;
        } else if (waitingForPhysics && ParsePhysicsLine(line, &physics)) {
            passes.hasPhysics = true;
            passes.physicsMs = physics;
            waitingForPhysics = false;
        }
    }
    void Log(const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex);
        // A longer message keeps its first kLogShown bytes plus "...", so a 150-byte message shows
        // 100 bytes and the dots.
        lastLog = text.size() > kLogShown ? text.substr(0, kLogShown) + "..." : text;
    }
};

// When absolute fails it leaves its result empty and the path comes back as given; otherwise dot
// and dot-dot parts are normalised away.
std::string AbsolutePath(const std::string& path) {
    std::error_code ignored;
    const std::filesystem::path absolute = std::filesystem::absolute(PathFromUtf8(path), ignored);
    return absolute.empty() ? path : Utf8FromPath(absolute.lexically_normal());
}

// Variables that change what a plugin draws, carried into a saved command.
std::vector<std::pair<std::string, std::string>> PictureEnvironment() {
    std::vector<std::pair<std::string, std::string>> found;
    // Only variables that are set are carried, in this fixed order.
    for (const char* name : {"FX_DEMO_CLOCK", "FX_REFERENCE_LOOKS"})
        if (const char* value = std::getenv(name)) found.emplace_back(name, value);
    return found;
}

// The first free play_NNNN name in `folder`, for a .png and a .txt alike.
std::string NextSaveName(const std::string& folder) {
    // Tries play_0000, play_0001 and on, returning the first base for which neither the .png, the
    // .txt nor the bare name exists; an error from exists counts as not existing.
    std::error_code ignored;
    for (int n = 0;; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "play_%04d", n);
        const std::filesystem::path base = PathFromUtf8(folder) / name;
        if (!std::filesystem::exists(base.string() + ".png", ignored) &&
            !std::filesystem::exists(base.string() + ".txt", ignored) && !std::filesystem::exists(base, ignored))
            return Utf8FromPath(base);
    }
}

// Owns everything one play run needs; Run calls SetUp, then loops over poll, keys, host clock,
// resize, render and present until a quit or a failure, then TearDown.
class Player {
public:
    Player(const PlayOptions& options, std::ostream& out, std::ostream& notes)
        : options_(options), out_(out), notes_(notes) {}
    bool Run(std::string* error, bool* usageFault);

private:
    bool SetUp(std::string* error, bool* usageFault);
    bool HandleKeys(const WindowEvents& events, std::string* error);
    bool FollowWindowSize(std::string* error);
    bool RenderFrame(std::string* error);
    bool Present(std::string* error);
    void Save();
    std::vector<std::string> OverlayLines(Clock::time_point now);
    // Deterministic time comes from the frame count, so frame 45 is 1.5 s at 30 frames a second
    // and a replay by render sees the same times; live time is the paused-aware hostClock_.
    double HostTime() const { return options_.deterministic ? frame_ / kPlayFps : hostClock_; }
    void TearDown();

    const PlayOptions& options_;
    std::ostream& out_;
    std::ostream& notes_;

    Session session_;
    std::unique_ptr<PlayWindow> window_;
    std::unique_ptr<PlayedPlugin> plugin_;
    std::unique_ptr<PlayControls> controls_;
    std::unique_ptr<SavedRun> saved_;
    LiveInput input_;
    std::vector<uint8_t> inputFrame_;
    Presenter presenter_;
    // Scales input frames of --size into a host surface that was resized to follow the window.
    InputStretch stretch_;
    TextOverlay overlay_;
    StderrTee tee_;
    PluginVoice voice_;
    FrameStats stats_;
    TapTempo tempo_{120.0};

    bool withInput_ = false;
    bool inputStale_ = false;  // the input texture was made anew and holds no frame yet
    int frame_ = 0;            // frames processed so far: the next frame's index
    double hostClock_ = 0.0;   // live host time, stopped while paused
    // When the previous loop pass ran; Run adds the gap since then to hostClock_ unless paused.
    Clock::time_point last_ = Clock::now();
    bool paused_ = false, overlayOn_ = true, checkerboard_ = false, vsync_ = false;
    bool vsyncControlled_ = false;
    bool quit_ = false;
    // A window size waiting to hold before the output follows it.
    int pendingWidth_ = 0, pendingHeight_ = 0;
    // When the pending size was first seen; each different size restarts it.
    Clock::time_point pendingSince_;
    std::string message_;  // the last thing the player has to say (saved files, refused values)
};

// Checks that need no GL context come first, so a bad --set is a usage fault reported before a
// window opens; then the context, window, surface, instance, controls, initial values, input,
// presenter and overlay follow in that order.
bool Player::SetUp(std::string* error, bool* usageFault) {
    // Usage faults first: the plugin's parameters need no context.
    if (!session_.Load(options_.pluginPath, error)) return false;
    PluginDescription description;
    // A description without an instance suffices for the parameter checks; it is read again once
    // the instance exists.
    if (!DescribePlugin(session_.Library(), nullptr, &description, error)) return false;
    if (!CheckParamSets(description, options_.sets, notes_, error)) {
        if (usageFault) *usageFault = true;
        return false;
    }
    // Only one input is fed, so a plugin needing more cannot run; maxInputs then decides whether
    // it is fed at all.
    if (description.minInputs > 1) {
        *error = "plugin needs " + std::to_string(description.minInputs) + " inputs; fxhost provides one";
        return false;
    }
    if (!PrepareOutputFolder(options_.outDir, "play_0000.png", error)) return false;
    withInput_ = description.maxInputs >= 1;

    if (!CanShowWindows(error)) return false;
    ContextOptions contextOptions;
    contextOptions.debug = options_.debugContext;
    contextOptions.windowWidth = int(options_.width);
    contextOptions.windowHeight = int(options_.height);
    contextOptions.windowTitle = "fxhost play: " + Utf8FromPath(PathFromUtf8(options_.pluginPath).filename());
    if (!session_.CreateContext(contextOptions, error)) return false;
    if (options_.debugContext && !session_.debug.Install(error)) return false;
    if (!CheckSizeFitsGL("--size", options_.width, options_.height, error)) {
        if (usageFault) *usageFault = true;
        return false;
    }

    window_ = PlayWindow::Show(*session_.Context(), options_.fullscreen, error);
    if (!window_) return false;
    if (!session_.surface.Create(options_.width, options_.height, error)) return false;
    if (!session_.Instantiate(session_.surface.Viewport(), error)) return false;
    if (!session_.debug.CheckNoErrors("instantiation", error)) return false;
    if (!DescribePlugin(session_.Library(), session_.Instance(), &description, error)) return false;
    // Wraps the library and instance for the calls made each frame; its description is the one
    // read with the instance.
    plugin_ = std::make_unique<PlayedPlugin>(session_.Library(), session_.Instance(), description);

    controls_ = std::make_unique<PlayControls>(description);
    SavedRun::Start start;
    start.program = ExecutablePath();
    start.plugin = AbsolutePath(options_.pluginPath);
    // Only a file input is made absolute; "synthetic" stays as it is, and a camera is recorded as
    // synthetic, which Save then notes.
    start.input = options_.camera.empty() && options_.input != "synthetic" ? AbsolutePath(options_.input) : "synthetic";
    start.width = options_.width;
    start.height = options_.height;
    start.deterministic = options_.deterministic;
    start.environment = PictureEnvironment();
    saved_ = std::make_unique<SavedRun>(start);
    // Each --set is resolved, applied to the instance, mirrored in the controls and recorded as a
    // starting value of the saved run; one refusal ends set-up.
    for (const auto& [name, value] : options_.sets) {
        const ParamInfo* param = nullptr;
        float number = 0.0f;
        if (!ResolveParamValue(description, name, value, &param, &number, error)) return false;
        if (!plugin_->Set(param->id, number)) {
            *error = "plugin refused " + param->name + " = " + value + " (code 8)";
            return false;
        }
        // The index is the parameter's offset within description.params, since ResolveParamValue
        // points into that vector.
        controls_->SetValue(size_t(param - description.params.data()), number);
        saved_->Initial(*param, number);
    }
    // The tempo starts at --bpm and is recorded at frame 0, so later taps can be compared with it.
    tempo_ = TapTempo(options_.bpm);
    saved_->Tempo(0, options_.bpm);

    if (withInput_) {
        LiveInputSpec spec;
        spec.input = options_.input;
        spec.camera = options_.camera;
        spec.width = options_.width;
        spec.height = options_.height;
        spec.deterministic = options_.deterministic;
        spec.ffmpegMessages = options_.verbose;
        if (!input_.Open(spec, error)) return false;
        const std::string note = input_.ConversionNote();
        if (!note.empty()) notes_ << note << "\n" << std::flush;
        // Until the source's first frame, the input is transparent.
        inputFrame_.assign(size_t(options_.width) * options_.height * 4, 0);
        session_.surface.UploadInput(inputFrame_.data());
    }
    if (!presenter_.Create(error) || !overlay_.Create(error)) return false;
    vsync_ = options_.vsync;
    // The result tells whether swap control is available; the overlay says so when it is not.
    vsyncControlled_ = session_.Context()->SetSwapInterval(vsync_ ? 1 : 0);
    if (std::getenv("FX_PASS_TIMES")) {
        // Pending note text goes out before standard error starts being teed.
        notes_ << std::flush;
        // Pass-time lines are collected only when FX_PASS_TIMES is set.
        if (!tee_.Begin([this](const std::string& line) { voice_.Line(line); }, error)) return false;
    }
    // The plugin's log messages feed the overlay's log line; TearDown removes this callback.
    ObservePluginLog([this](const std::string& text) { voice_.Log(text); });
    return session_.debug.CheckNoErrors("fxhost's set-up", error);
}

// For each key its parameter changes are applied before its command; a quit stops the loop, so
// keys after it in the same batch are ignored.
bool Player::HandleKeys(const WindowEvents& events, std::string* error) {
    if (events.closeRequested) quit_ = true;
    for (const PlayKey& key : events.keys) {
        std::vector<ParamChange> changes;
        const PlayCommand command = controls_->Handle(key, &changes);
        for (const ParamChange& change : changes) {
            const ParamInfo& param = plugin_->Description().params[change.id];
            if (!plugin_->Set(change.id, change.value)) {
                *error = "frame " + std::to_string(frame_) + ": plugin refused " + param.name + " = " +
                         ValueArgument(param, change.value) + " (code 8)";
                return false;
            }
            // Each accepted change is recorded at the current frame so a saved command line can
            // replay it.
            saved_->Change(frame_, param, change.value);
        }
        switch (command) {
        case PlayCommand::Quit: quit_ = true; break;
        case PlayCommand::Save: Save(); break;
        case PlayCommand::TogglePause:
            paused_ = !paused_;
            // Only a live source pauses; a deterministic source must still hand over every frame
            // in order, and Run renders nothing then anyway.
            input_.SetPaused(paused_ && !options_.deterministic);
            break;
        case PlayCommand::ToggleOverlay: overlayOn_ = !overlayOn_; break;
        case PlayCommand::ToggleBackground: checkerboard_ = !checkerboard_; break;
        case PlayCommand::ToggleVsync:
            vsync_ = !vsync_;
            vsyncControlled_ = session_.Context()->SetSwapInterval(vsync_ ? 1 : 0);
            break;
        case PlayCommand::ToggleFullscreen: window_->SetFullscreen(!window_->Fullscreen()); break;
        case PlayCommand::TapTempo:
            // Only a tap that yields a tempo is recorded, at the current frame, so Save can tell
            // whether the tempo changed during the run.
            if (tempo_.Tap(HostTime())) saved_->Tempo(frame_, tempo_.Bpm());
            break;
        case PlayCommand::None: break;
        }
        if (quit_) break;
    }
    return true;
}

// Follows the window only once its size has stayed the same for kResizeHoldSeconds; a zero size or
// one matching the surface clears any pending size.
bool Player::FollowWindowSize(std::string* error) {
    // A deterministic run keeps --size, as the render that replays it does.
    if (options_.deterministic) return true;
    const int width = window_->Width(), height = window_->Height();
    if (width <= 0 || height <= 0 ||
        (FFUInt32(width) == session_.surface.Width() && FFUInt32(height) == session_.surface.Height())) {
        pendingWidth_ = pendingHeight_ = 0;
        return true;
    }
    const Clock::time_point now = Clock::now();
    // A size seen for the first time starts the hold; during a drag each new size restarts it.
    if (width != pendingWidth_ || height != pendingHeight_) {
        pendingWidth_ = width;
        pendingHeight_ = height;
        pendingSince_ = now;
        return true;
    }
    // A size first seen at 2.00 s is acted on in the first pass at or after 2.30 s.
    if (SecondsBetween(pendingSince_, now) < kResizeHoldSeconds) return true;
    if (!CheckSizeFitsGL("the window's size", FFUInt32(width), FFUInt32(height), error)) return false;
    // New host targets of the new size, as a host's output does; the plugin
    // hears of it through code 23 and keeps its instance.
    stretch_.Release();
    if (!session_.surface.Create(FFUInt32(width), FFUInt32(height), error)) return false;
    // The new surface holds no input yet, so the next frame uploads the frame already held even
    // when no fresh one came.
    inputStale_ = true;
    const FFGLViewportStruct viewport = session_.surface.Viewport();
    plugin_->Resize(viewport);
    saved_->Resize(FFUInt32(width), FFUInt32(height));
    // Clearing the pending size ends the hold, so this resize happens once.
    pendingWidth_ = pendingHeight_ = 0;
    return session_.debug.CheckNoErrors("resize to " + std::to_string(width) + "x" + std::to_string(height), error);
}

// Sets host time and beat, brings the input up to date, then times the process call; frame_
// advances only when every step succeeds.
bool Player::RenderFrame(std::string* error) {
    const std::string frameName = "frame " + std::to_string(frame_);
    const double time = HostTime();
    plugin_->Time(time);
    // Deterministic bars count from time zero so replays agree; live bars start from the origin
    // that tapping set.
    const double origin = options_.deterministic ? 0.0 : tempo_.BarOrigin();
    plugin_->Beat(tempo_.Bpm(), BarPhase(time - origin, tempo_.Bpm()));

    if (withInput_) {
        // Stays true in a deterministic run, where each frame taken is new.
        bool fresh = true;
        const bool got = options_.deterministic ? input_.Next(frame_, &inputFrame_, error)
                                                : input_.Latest(&inputFrame_, &fresh, error);
        if (!got) return false;
        // A new frame, or the last one again into a new input texture.
        HostSurface& surface = session_.surface;
        if (fresh || inputStale_) {
            // At --size the frame goes straight into the surface; after a window resize it is
            // stretched to fit.
            if (surface.Width() == options_.width && surface.Height() == options_.height)
                surface.UploadInput(inputFrame_.data());
            else
                stretch_.Upload(surface, inputFrame_.data(), options_.width, options_.height);
            inputStale_ = false;
        }
    }
    // The plugin's own time: its GPU work finished, none of ours in it.
    glFinish();
    const Clock::time_point started = Clock::now();
    const FFUInt32 answer = plugin_->Process(session_.surface);
    const Clock::time_point ended = Clock::now();
    if (answer != FF_SUCCESS) {
        *error = frameName + ": process OpenGL (code 17) failed";
        return false;
    }
    // Stamped with the call's end time, so the overlay's window covers calls that ended in the
    // last second.
    stats_.Frame(ended, 1000.0 * SecondsBetween(started, ended));
    if (!session_.debug.CheckNoErrors(frameName, error)) return false;
    if (options_.checkHostState && !session_.surface.CheckFrame(frameName, error)) return false;
    // Counts only frames processed without error, so frame_ - 1 names the frame now in the output.
    ++frame_;
    return true;
}

// Builds the overlay top to bottom: headline with size, shown rate and frame times, the state
// line, pass times when known, the parameters, a typing prompt, messages, the last log and key
// help.
std::vector<std::string> Player::OverlayLines(Clock::time_point now) {
    std::vector<std::string> lines;
    const HostSurface& surface = session_.surface;
    const PluginDescription& description = plugin_->Description();
    std::string head = description.name + "  " + std::to_string(surface.Width()) + "x" +
                       std::to_string(surface.Height()) + "  " + Fixed(stats_.ShownPerSecond(now), 1) + " fps";
    if (!stats_.Empty())
        head += "  frame " + Fixed(stats_.Median(), 1) + " ms (worst " + Fixed(stats_.Worst(), 1) + ")";
    lines.push_back(head);
    std::string state = "bpm " + Fixed(tempo_.Bpm(), 1) + "  vsync " + (vsync_ ? "on" : "off") +
                        (vsyncControlled_ ? "" : " (no swap control)") + "  background " +
                        (checkerboard_ ? "checkerboard" : "black");
    if (options_.deterministic) state += "  deterministic frame " + std::to_string(frame_);
    if (paused_) state += "  PAUSED";
    lines.push_back(state);
    {
        // The voice's fields are written from other threads, so they are read under its mutex.
        std::lock_guard<std::mutex> lock(voice_.mutex);
        if (voice_.hasPasses) {
            std::string passes = "passes ms:";
            for (int k = 0; k < PassTimes::kSegments; ++k)
                passes += std::string(" ") + PassTimes::kNames[k] + " " + Fixed(voice_.passes.ms[k], 2);
            if (voice_.passes.hasPhysics) passes += "  physics " + Fixed(voice_.passes.physicsMs, 2);
            lines.push_back(passes);
        }
    }
    lines.emplace_back();
    for (size_t i = 0; i < description.params.size(); ++i) {
        const ParamInfo& param = description.params[i];
        const std::string& name = param.displayName.empty() ? param.name : param.displayName;
        // A tab separates name from value; a leading "> " marks the selected parameter.
        lines.push_back((i == controls_->Selected() ? "> " : "  ") + name + "\t" + controls_->DisplayText(i));
    }
    lines.emplace_back();
    if (controls_->Typing()) {
        const ParamInfo& param = description.params[controls_->Selected()];
        lines.push_back("type a value for " + param.name + ": " + controls_->Typed() + "_");
    }
    if (!controls_->Message().empty()) lines.push_back(controls_->Message());
    if (!message_.empty()) lines.push_back(message_);
    {
        std::lock_guard<std::mutex> lock(voice_.mutex);
        if (!voice_.lastLog.empty()) lines.push_back("log: " + voice_.lastLog);
    }
    lines.push_back("keys: up/down select  left/right change (shift: fine)  r reset  R reset all  enter type");
    lines.push_back("      t tap tempo  space pause  s save  o overlay  b background  v vsync  f full screen  q quit");
    return lines;
}

// Draws at the window's size, which can differ from the surface's while a resize is still held.
bool Player::Present(std::string* error) {
    const int width = window_->Width(), height = window_->Height();
    presenter_.Draw(session_.surface, width, height, checkerboard_);
    const Clock::time_point now = Clock::now();
    if (overlayOn_) overlay_.Draw(OverlayLines(now), width, height);
    if (!session_.debug.CheckNoErrors("fxhost's own drawing", error)) return false;
    session_.Context()->SwapBuffers();
    // Each swap counts as one shown frame for the overlay's rate.
    stats_.Shown(now);
    return true;
}

// Saves the last processed frame, frame_ - 1, as a PNG plus a .txt command line that renders it
// again; a failure only sets message_ and play goes on.
void Player::Save() {
    if (frame_ == 0) {
        message_ = "nothing to save before the first frame";
        return;
    }
    const int last = frame_ - 1;
    const std::string base = NextSaveName(options_.outDir);
    std::vector<uint8_t> pixels;
    // Reads what the surface holds now, which is the last frame processed; while paused that frame
    // stays.
    session_.surface.ReadOutput(&pixels);
    std::string error;
    if (!WritePNG(base + ".png", session_.surface.Width(), session_.surface.Height(), pixels.data(), &error)) {
        message_ = error;
        notes_ << "fxhost: " << error << "\n" << std::flush;
        return;
    }
    std::vector<float> values;
    const PluginDescription& description = plugin_->Description();
    for (size_t i = 0; i < description.params.size(); ++i) values.push_back(controls_->Value(i));
    // The command line takes the controls' current values and tempo, not those in force when the
    // frame was made.
    const std::string line = saved_->CommandLine(last, description, values, tempo_.Bpm(), base);
    std::ofstream file(PathFromUtf8(base + ".txt"), std::ios::binary);
    file << line << "\n";
    // flush reports a failed open as well as failed writes, since a stream that failed to open
    // fails every later operation.
    if (!file.flush()) {
        message_ = "cannot write " + base + ".txt";
        notes_ << "fxhost: " << message_ << "\n" << std::flush;
        return;
    }
    out_ << "saved frame " << last << ": " << base << ".png\n"
         << "command line: " << base << ".txt\n"
         << line << "\n"
         << std::flush;
    // A deterministic replay takes a single tempo, so any tempo change up to the saved frame is
    // noted.
    if (options_.deterministic && saved_->TempoChangedBy(last))
        notes_ << "fxhost: note: the tempo changed during the run; render takes one --bpm, so a plugin that follows "
                  "the beat draws the earlier frames differently\n"
               << std::flush;
    if (!options_.camera.empty())
        notes_ << "fxhost: note: a camera cannot be rendered again; the command line renders the synthetic "
                  "performer with these settings\n"
               << std::flush;
    message_ = "saved frame " + std::to_string(last) + " as " + Utf8FromPath(PathFromUtf8(base).filename()) + ".png";
}

// Interrupts are caught even when set-up failed, so TearDown always runs; a failed set-up skips
// the loop.
bool Player::Run(std::string* error, bool* usageFault) {
    const bool ready = SetUp(error, usageFault);
    CatchInterrupts();
    bool ok = ready;
    while (ok && !quit_) {
        WindowEvents events;
        window_->Poll(&events);
        // An interrupt quits the same way the q key does, leaving through TearDown.
        if (Interrupted()) quit_ = true;
        ok = HandleKeys(events, error);
        if (!ok || quit_) break;
        const Clock::time_point now = Clock::now();
        // Host time stands still while paused: the gap since last_ is dropped, not added later.
        if (!paused_) hostClock_ += SecondsBetween(last_, now);
        last_ = now;
        ok = FollowWindowSize(error);
        // Deterministic and paused, no frame is rendered: the run stays one
        // that render can replay.
        if (ok && !(paused_ && options_.deterministic)) ok = RenderFrame(error);
        if (ok) ok = Present(error);
    }
    TearDown();
    return ok;
}

// Stops the tee and the log callback, then the input thread; GL objects are released with the
// context made current and skipped when no context was made, and the plugin goes before the
// session closes.
void Player::TearDown() {
    tee_.End();
    ObservePluginLog(nullptr);
    input_.Close();
    if (GLContext* context = session_.Context()) {
        context->MakeCurrent();
        stretch_.Release();
        overlay_.Release();
        presenter_.Release();
    }
    window_.reset();
    plugin_.reset();
    session_.Close();
}

}  // namespace

// usageFault is set when the fault lies in the arguments rather than in the plugin or the system.
bool RunPlay(const PlayOptions& options, std::ostream& out, std::ostream& notes, std::string* error,
             bool* usageFault) {
    Player player(options, out, notes);
    return player.Run(error, usageFault);
}

}  // namespace fxhost
