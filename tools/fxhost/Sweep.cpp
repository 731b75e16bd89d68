// "bench --sweep" and "render --timings": frame by frame wall times, and the
// program builds a plugin makes once it runs.
#include "Sweep.h"

#include "Commands.h"
#include "PluginQuery.h"
#include "Session.h"
#include "SyntheticPerformer.h"
#include "OutputFiles.h"
#include "Utf8Path.h"
#include "ValidateHooks.h"

#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iomanip>
#include <sstream>
#include <utility>

namespace fxhost {

namespace {

// Frame times advance by 1/60 s per frame: frame 30 is at 0.5 s.
constexpr double kSweepFps = 60.0;  // host time per frame
constexpr double kSweepBpm = 120.0;

// A completion query answered "not done": the plugin asked for a program
// its driver was still building in parallel, and most plugins then wait.
PFNGLGETPROGRAMIVPROC gRealGetProgramiv = nullptr;
// Kept as a global because the replacement is a plain function pointer with no state of its own.
long gNotDone = 0;
// Forwards every query to the saved function and counts only false answers to the
// completion-status query.
void GLAPIENTRY CountingGetProgramiv(GLuint program, GLenum name, GLint* value) {
    gRealGetProgramiv(program, name, value);
    if (name == GL_COMPLETION_STATUS_KHR && value != nullptr && *value == GL_FALSE) ++gNotDone;
}

// Counting from construction to destruction. The plugin's own GL loading
// rewrites GLEW's pointers at its first instantiation, so this starts after it.
class BuildCounter {
public:
    // Resets the count and swaps GLEW's pointer for the counting one. The check skips the swap
    // when the counter is already installed, since saving it as the real function would make it
    // call itself.
    BuildCounter() : hooks(validate::BuildHooks(), validate::HookMode::Count) {
        gNotDone = 0;
        if (__glewGetProgramiv != nullptr && __glewGetProgramiv != CountingGetProgramiv) {
            gRealGetProgramiv = __glewGetProgramiv;
            __glewGetProgramiv = CountingGetProgramiv;
        }
    }
    ~BuildCounter() {
        // Puts the saved pointer back, so the plugin's later calls skip the counting.
        if (gRealGetProgramiv != nullptr) __glewGetProgramiv = gRealGetProgramiv;
        gRealGetProgramiv = nullptr;
    }
    long Compiles() const { return validate::BuildHooks()[0].calls(); }
    long Links() const { return validate::BuildHooks()[1].calls(); }
    long NotDone() const { return gNotDone; }
    // With no hook call at all, the plugin's GL calls do not pass through the host's entry points,
    // and RunSweep reports the counts as unavailable.
    bool Reaches() const { return hooks.TotalCalls() > 0; }

private:
    validate::HookScope hooks;
};

// One parameter set to one value; options use the index of the element.
struct Move {
    FFUInt32 param;
    float value;
};
// Moves applied together before the step's frames, with label naming them in the report.
struct Step {
    std::string label;
    std::vector<Move> moves;
};

// Default stream formatting: 0.5 prints "0.5" and 1 prints "1".
std::string Number(float value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

// Each parameter alone: a ranged one at its minimum, middle and maximum, an
// option at every option; text, file and event parameters are left alone.
std::vector<Step> SingleMoves(const PluginDescription& description) {
    std::vector<Step> steps;
    for (const ParamInfo& p : description.params) {
        if (p.type == FF_TYPE_TEXT || p.type == FF_TYPE_FILE || p.type == FF_TYPE_EVENT || p.type == FF_TYPE_BUFFER)
            continue;
        if (p.type == FF_TYPE_OPTION) {
            for (size_t i = 0; i < p.elementNames.size(); ++i)
                steps.push_back({p.name + "=" + p.elementNames[i], {{p.id, float(i)}}});
            continue;
        }
        // A range of 0 to 2 gives three steps, at 0, 1 and 2.
        for (float value : {p.min, 0.5f * (p.min + p.max), p.max})
            steps.push_back({p.name + "=" + Number(value), {{p.id, value}}});
    }
    return steps;
}

// The combinations a performer reaches that single moves miss: debris on at
// each render scale, the reveal on at each render scale, debris off at half
// scale. One naming a parameter or value the plugin lacks is left out.
std::vector<Step> Combinations(const PluginDescription& description, std::vector<std::string>* skipped) {
    using Sets = std::vector<std::pair<std::string, std::string>>;
    std::vector<Sets> combos;
    const ParamInfo* scale = description.FindParam("Render_Scale");
    // Without a Render_Scale parameter, each scale combination is tried once with "Full".
    const std::vector<std::string> scales = scale ? scale->elementNames : std::vector<std::string>{"Full"};
    for (const std::string& s : scales)
        combos.push_back({{"Material", "Auto"}, {"Debris", "1"}, {"Scope", "Person"}, {"Render_Scale", s}});
    for (const std::string& s : scales) combos.push_back({{"Motion_Mode", "Motion"}, {"Render_Scale", s}});
    combos.push_back({{"Material", "None"}, {"Render_Scale", "50%"}});
    std::vector<Step> steps;
    for (const Sets& sets : combos) {
        Step step;
        std::string fault;
        for (const auto& [name, value] : sets) {
            const ParamInfo* param = nullptr;
            float number = 0.0f;
            // The first unresolvable pair ends the combination. Only a combination that left fault
            // empty becomes a step, and each distinct fault is listed once.
            if (!ResolveParamValue(description, name, value, &param, &number, &fault)) break;
            step.label += (step.label.empty() ? "" : " ") + name + "=" + value;
            step.moves.push_back({param->id, number});
        }
        if (fault.empty()) steps.push_back(step);
        else if (std::find(skipped->begin(), skipped->end(), fault) == skipped->end()) skipped->push_back(fault);
    }
    return steps;
}

std::string Ms(double ms) {
    std::ostringstream text;
    // Two decimals below 10 ms, one above: 4.567 prints "4.57 ms" and 12.34 prints "12.3 ms".
    text << std::fixed << std::setprecision(ms < 10.0 ? 2 : 1) << ms << " ms";
    return text.str();
}

using Clock = std::chrono::steady_clock;
double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

// Takes the times by value so sorting leaves the caller's order alone; no times leaves the figures
// as constructed.
FrameTimeFigures SummariseFrameTimes(std::vector<double> ms) {
    FrameTimeFigures f;
    if (ms.empty()) return f;
    std::sort(ms.begin(), ms.end());
    const size_t n = ms.size();
    // An even count averages the two middle times.
    f.median = n % 2 ? ms[n / 2] : 0.5 * (ms[n / 2 - 1] + ms[n / 2]);
    // Nearest rank: 30 times give ceil(28.5) = 29, index 28; the min keeps the index inside the
    // list.
    f.p95 = ms[std::min(n - 1, size_t(std::ceil(0.95 * double(n))) - 1)];
    f.worst = ms.back();
    return f;
}

bool RunSweep(const BenchOptions& options, std::ostream& out, std::string* error, bool* usageFault) {
    Session session;
    // Every early return below lets the session's destructor close what was opened.
    if (!session.Open(options.pluginPath, ContextOptions(), error)) return false;
    const PluginLibrary& library = session.Library();
    PluginDescription description;
    // Described once without an instance for the input counts, then again on the instance after
    // instantiation.
    if (!DescribePlugin(library, nullptr, &description, error)) return false;
    if (description.minInputs > 1) {
        *error = "plugin needs " + std::to_string(description.minInputs) + " inputs; fxhost provides one";
        return false;
    }
    const FFUInt32 width = options.sweepWidth, height = options.sweepHeight;
    if (!session.surface.Create(width, height, error)) return false;
    const bool withInput = description.maxInputs >= 1;

    // Finishing before and after instantiation keeps earlier queued GPU work out of the time and
    // its own work in.
    glFinish();
    const Clock::time_point instantiating = Clock::now();
    if (!session.Instantiate(session.surface.Viewport(), error)) return false;
    glFinish();
    const double instantiationMs = MsSince(instantiating);
    if (!DescribePlugin(library, session.Instance(), &description, error)) return false;
    for (const auto& [name, value] : options.sets)
        if (!SetParamByName(library, session.Instance(), description, name, value, error)) {
            if (usageFault) *usageFault = true;
            return false;
        }

    // index runs across every frame, the first two included, so host time keeps rising through the
    // sweep.
    int index = 0;
    std::vector<uint8_t> input;
    // One frame of the dancing performer: wall ms of the process call with the GPU finished.
    const auto frame = [&](double* ms) {
        const double time = index / kSweepFps;
        if (description.setTime) library.CallPointer(FF_SET_TIME, &time, session.Instance());
        const SetBeatinfoStruct beat{float(kSweepBpm), float(BarPhase(time, kSweepBpm))};
        library.CallPointer(FF_SET_BEATINFO, &beat, session.Instance());
        if (withInput) {
            RenderPerformer(index, 30.0, width, height, &input);
            session.surface.UploadInput(input.data());
        }
        // Finishing here keeps the time settings and the input upload out of the measured process
        // call.
        glFinish();
        const Clock::time_point start = Clock::now();
        // Process finishes the frame's GL work before it returns.
        const bool ok = session.surface.Process(library, session.Instance(), withInput) == FF_SUCCESS;
        *ms = MsSince(start);
        if (!ok) *error = "frame " + std::to_string(index) + ": process OpenGL (code 17) failed";
        ++index;
        return ok;
    };
    double firstMs = 0.0, secondMs = 0.0;
    // The first two frames are timed apart from the sweep figures.
    if (!frame(&firstMs) || !frame(&secondMs)) return false;

    std::vector<std::string> skipped;
    std::vector<Step> steps = SingleMoves(description);
    const std::vector<Step> combos = Combinations(description, &skipped);
    steps.insert(steps.end(), combos.begin(), combos.end());
    // Read after the command-line sets, so resets return to those values, not to the plugin's own
    // defaults.
    std::vector<std::pair<FFUInt32, float>> defaults;
    for (const ParamInfo& p : description.params)
        defaults.emplace_back(p.id, GetParamValue(library, session.Instance(), p.id));

    struct Timed {
        double ms;
        const Step* step;
    };
    std::vector<Timed> timed;
    long compiles = 0, links = 0, notDone = 0;
    bool reaches = false;
    {
        // Constructed only after instantiation and the first two frames, and scoped so the GLEW
        // pointer is restored before the report.
        BuildCounter counter;
        const Step* previous = nullptr;
        for (const Step& step : steps) {
            // Back to the defaults whenever the moved parameters change.
            const bool sameParams = previous && previous->moves.size() == step.moves.size() &&
                                    std::equal(step.moves.begin(), step.moves.end(), previous->moves.begin(),
                                               [](const Move& a, const Move& b) { return a.param == b.param; });
            // Only parameter ids are compared, in order: "A=0" followed by "A=0.5" keeps the
            // state, while moving on to B first returns A to its default.
            if (previous && !sameParams)
                for (const auto& [id, value] : defaults) SetParamValue(library, session.Instance(), id, value);
            for (const Move& m : step.moves) SetParamValue(library, session.Instance(), m.param, m.value);
            for (int f = 0; f < kSweepFramesPerStep; ++f) {
                double ms = 0.0;
                if (!frame(&ms)) return false;
                // Points into steps, which is not resized after this, so the pointer stays valid
                // for the report.
                timed.push_back({ms, &step});
            }
            previous = &step;
        }
        compiles = counter.Compiles();
        links = counter.Links();
        notDone = counter.NotDone();
        reaches = counter.Reaches();
    }

    std::vector<double> ms;
    for (const Timed& t : timed) ms.push_back(t.ms);
    const FrameTimeFigures figures = SummariseFrameTimes(ms);
    out << "sweep " << options.pluginPath << " at " << width << "x" << height << ": " << steps.size()
        << " positions, " << kSweepFramesPerStep << " frames each (" << timed.size()
        << " frames after the first two), glFinish after each; input: synthetic performer\n";
    for (const std::string& note : skipped) out << "note: combination skipped: " << note << "\n";
    out << "instantiation: " << Ms(instantiationMs) << "\n"
        << "first frame: " << Ms(firstMs) << ", second frame: " << Ms(secondMs) << "\n"
        << "instantiation + first frame: " << Ms(instantiationMs + firstMs) << "\n"
        << "instantiation + first two frames: " << Ms(instantiationMs + firstMs + secondMs) << "\n"
        << "frames after the first two: median " << Ms(figures.median) << ", p95 " << Ms(figures.p95) << ", worst "
        << Ms(figures.worst);
    if (figures.median > 0.0)
        out << " (" << std::fixed << std::setprecision(1) << figures.worst / figures.median << "x median)";
    out << std::defaultfloat << "\n";
    int slow = 0;
    for (size_t i = 0; i < timed.size(); ++i)
        if (timed[i].ms > 2.0 * figures.median) {
            if (slow++ < 20)
                out << "  over twice the median: frame " << i + 2 << " " << Ms(timed[i].ms) << " at "
                    << timed[i].step->label << "\n";
        }
    out << "frames over twice the median: " << slow << "\n";
    // Per step: its first frame against the slower of the two after it at
    // the same setting. A first use that waits for the driver shows here
    // whatever the step costs.
    std::vector<std::pair<double, const Step*>> ratios;
    // Each step's frames form one group in timed. 9 ms first against 3 and 4 ms later gives 9 / 4
    // = 2.25, over 2; later frames of 0 ms give a ratio of 0.
    for (size_t i = 0; i + kSweepFramesPerStep <= timed.size(); i += kSweepFramesPerStep) {
        double later = 0.0;
        for (int f = 1; f < kSweepFramesPerStep; ++f) later = std::max(later, timed[i + size_t(f)].ms);
        ratios.emplace_back(later > 0.0 ? timed[i].ms / later : 0.0, timed[i].step);
    }
    if (!ratios.empty()) {
        // Among equal ratios the earliest step is reported.
        const auto worst = std::max_element(ratios.begin(), ratios.end(),
                                            [](const auto& a, const auto& b) { return a.first < b.first; });
        const long over = std::count_if(ratios.begin(), ratios.end(), [](const auto& r) { return r.first > 2.0; });
        out << std::fixed << std::setprecision(2) << "first frame of a step over the slower of the next two: worst "
            << worst->first << " at " << worst->second->label << "; steps over 2: " << over << " of " << ratios.size()
            << std::defaultfloat << "\n";
        for (const auto& [ratio, step] : ratios)
            if (ratio > 2.0 || options.verbose)
                out << "  step " << std::fixed << std::setprecision(2) << ratio << std::defaultfloat << "  "
                    << step->label << "\n";
    }
    if (reaches) {
        out << "after the first two frames: " << compiles << " shader compiles, " << links << " program links\n"
            << "completion queries answered not done (waits for a parallel build): " << notDone << "\n";
    } else {
        out << "shader compiles and program links: cannot be counted (the plugin's GL calls do not pass through the "
               "host's GLEW entry points)\n";
    }
    return true;
}

bool FrameTimings::Open(const std::string& path, std::string* error) {
    // Kept for the error text in Close.
    path_ = path;
    // The system's reason, as for every other output.
    if (!PrepareOutputFile(path, error)) return false;
    file_.open(PathFromUtf8(path), std::ios::binary | std::ios::trunc);
    if (!file_) {
        *error = "cannot write " + path;
        return false;
    }
    file_ << "frame,ms,changes\n";
    return true;
}

void FrameTimings::Change(const std::string& text) {
    // Changes are joined with spaces; when no file is open they are dropped, so callers need not
    // check.
    if (IsOpen()) changes_ += (changes_.empty() ? "" : " ") + text;
}

void FrameTimings::Start() {
    if (!IsOpen()) return;
    // Finishing first keeps earlier queued GPU work out of this frame's time.
    glFinish();
    started_ = Clock::now();
}

void FrameTimings::Stop(int frame) {
    if (!IsOpen()) return;
    std::string quoted;
    // CSV quoting doubles each quote: a"b is written as "a""b".
    for (char c : changes_) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    file_ << frame << ',' << std::fixed << std::setprecision(3) << MsSince(started_) << std::defaultfloat << ",\""
          << quoted << "\"\n";
    // Cleared so each row lists only the changes made since the previous row.
    changes_.clear();
}

bool FrameTimings::Close(std::string* error) {
    if (!IsOpen()) return true;
    // Closing flushes the buffer, so checking the stream afterwards catches a failed final write.
    file_.close();
    if (!file_) {
        *error = "cannot write " + path_;
        return false;
    }
    return true;
}

}  // namespace fxhost
