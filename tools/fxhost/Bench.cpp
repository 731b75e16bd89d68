// "bench": wall time per frame of the effect and of a plain copy pass, each
// with glFinish after every frame, plus the plugin's own pass timings.
#include "Bench.h"

#include "Commands.h"
#include "PluginQuery.h"
#include "Session.h"
#include "StderrCapture.h"
#include "SyntheticPerformer.h"

#include <GL/glew.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <sstream>
#include <utility>

namespace fxhost {

const char* const PassTimes::kNames[PassTimes::kSegments] = {"stab",  "fields", "hist", "pre",
                                                             "state", "main",   "blit", "debris"};

namespace {

constexpr char kPassTimesPrefix[] = "passes ms:";
constexpr double kHostFps = 60.0;  // host time advances 1/60 s per frame
constexpr double kBpm = 120.0;
// The instance that only advances the plugin's frame count: small, so that
// its frames cost little beyond the size-independent analysis.
constexpr FFUInt32 kPadWidth = 160, kPadHeight = 90;
// Analysis max/min up to this counts as flat.
constexpr double kFlatRatio = 1.25;

std::string SizeText(FFUInt32 width, FFUInt32 height) { return std::to_string(width) + "x" + std::to_string(height); }

// fxhost's cheapest full-frame pass: one triangle over the viewport, each
// fragment fetching its input texel.
class CopyPass {
public:
    ~CopyPass() { Release(); }

    bool Create(std::string* error) {
        static const char* const vertexSource = R"(#version 410 core
void main() {
    vec2 corner = vec2(float((gl_VertexID & 1) << 2), float((gl_VertexID & 2) << 1));
    gl_Position = vec4(corner - 1.0, 0.0, 1.0);
}
)";
        static const char* const fragmentSource = R"(#version 410 core
uniform sampler2D source;
uniform ivec2 origin;
out vec4 colour;
void main() { colour = texelFetch(source, ivec2(gl_FragCoord.xy) - origin, 0); }
)";
        const GLuint vertex = Compile(GL_VERTEX_SHADER, vertexSource, error);
        const GLuint fragment = vertex ? Compile(GL_FRAGMENT_SHADER, fragmentSource, error) : 0;
        if (!fragment) {
            glDeleteShader(vertex);
            return false;
        }
        program_ = glCreateProgram();
        glAttachShader(program_, vertex);
        glAttachShader(program_, fragment);
        glLinkProgram(program_);
        glDeleteShader(vertex);
        glDeleteShader(fragment);
        GLint linked = GL_FALSE;
        glGetProgramiv(program_, GL_LINK_STATUS, &linked);
        if (!linked) {
            *error = "copy pass: link failed: " + ProgramLog(program_);
            Release();
            return false;
        }
        sourceLocation_ = glGetUniformLocation(program_, "source");
        originLocation_ = glGetUniformLocation(program_, "origin");
        glGenVertexArrays(1, &vertexArray_);  // core profiles draw with one bound
        return true;
    }

    // Draws into the host framebuffer PrepareFrame bound, then puts the host
    // state back.
    void Draw(const HostSurface& surface) {
        glUseProgram(program_);
        glBindVertexArray(vertexArray_);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, surface.InputTexture().Handle);
        glUniform1i(sourceLocation_, 0);
        glUniform2i(originLocation_, GLint(HostSurface::kMarginLeft), GLint(HostSurface::kMarginBottom));
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindVertexArray(0);
        glUseProgram(0);
    }

    void Release() {
        if (program_) glDeleteProgram(program_);
        if (vertexArray_) glDeleteVertexArrays(1, &vertexArray_);
        program_ = vertexArray_ = 0;
    }

private:
    static std::string ProgramLog(GLuint program) {
        char log[1024] = {};
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        return log;
    }

    static GLuint Compile(GLenum type, const char* source, std::string* error) {
        const GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        GLint compiled = GL_FALSE;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
        if (compiled) return shader;
        char log[1024] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        *error = std::string("copy pass: shader compile failed: ") + log;
        glDeleteShader(shader);
        return 0;
    }

    GLuint program_ = 0, vertexArray_ = 0;
    GLint sourceLocation_ = -1, originLocation_ = -1;
};

// The second instance that pads the plugin's frame count between sizes.
// Declared after the Session, so it goes while the context is still current.
struct PadInstance {
    const PluginLibrary* library = nullptr;
    FFInstanceID id = nullptr;
    HostSurface surface;
    int frames = 0;  // sent so far, for its host time

    ~PadInstance() {
        if (id) library->CallValue(FF_DEINSTANTIATE_GL, 0, id);
        surface.Release();
    }
};

// One host frame of `instance` on `surface` at host time index / kHostFps.
bool PluginFrame(const PluginLibrary& library, FFInstanceID instance, HostSurface& surface, bool setTime,
                 bool withInput, int index) {
    const double time = index / kHostFps;
    if (setTime) library.CallPointer(FF_SET_TIME, &time, instance);
    const SetBeatinfoStruct beat{float(kBpm), float(BarPhase(time, kBpm))};
    library.CallPointer(FF_SET_BEATINFO, &beat, instance);
    return surface.Process(library, instance, withInput) == FF_SUCCESS;
}

// Wall milliseconds per frame over `count` calls of frame(i), each followed
// by glFinish. false when a frame fails.
template <typename Frame>
bool TimeFrames(int count, Frame&& frame, double* msPerFrame) {
    glFinish();
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        if (!frame(i)) return false;
        glFinish();
    }
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - started;
    *msPerFrame = elapsed.count() / count;
    return true;
}

// Ends a capture, hands on whatever is not a pass-time line and answers the
// pass-time lines.
bool EndCapture(StderrCapture& capture, std::ostream& progress, std::vector<PassTimes>* times, std::string* error) {
    std::string text, others;
    if (!capture.End(&text, error)) return false;
    std::vector<PassTimes> found;
    SplitPassTimes(text, &found, &others);
    progress << others << std::flush;
    if (times) *times = std::move(found);
    return true;
}

std::string Fixed(double value, int decimals) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(decimals) << value;
    return text.str();
}

}  // namespace

bool ParsePassTimesLine(const std::string& line, PassTimes* out) {
    std::string text = line;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.compare(0, sizeof kPassTimesPrefix - 1, kPassTimesPrefix) != 0) return false;
    std::istringstream words(text.substr(sizeof kPassTimesPrefix - 1));
    PassTimes times;
    for (int k = 0; k < PassTimes::kSegments; ++k) {
        std::string name, number;
        if (!(words >> name >> number) || name != PassTimes::kNames[k]) return false;
        char* end = nullptr;
        const double value = std::strtod(number.c_str(), &end);
        if (end != number.c_str() + number.size() || !std::isfinite(value) || value < 0.0) return false;
        times.ms[k] = value;
    }
    std::string extra;
    if (words >> extra) return false;
    *out = times;
    return true;
}

void SplitPassTimes(const std::string& text, std::vector<PassTimes>* times, std::string* others) {
    times->clear();
    others->clear();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string line = text.substr(start, end - start);
        std::string bare = line;
        if (!bare.empty() && bare.back() == '\n') bare.pop_back();
        PassTimes parsed;
        if (ParsePassTimesLine(bare, &parsed)) times->push_back(parsed);
        else others->append(line);
        start = end;
    }
}

PassTimes AveragePassTimes(const std::vector<PassTimes>& times) {
    PassTimes mean;
    if (times.empty()) return mean;
    for (const PassTimes& t : times)
        for (int k = 0; k < PassTimes::kSegments; ++k) mean.ms[k] += t.ms[k];
    for (double& ms : mean.ms) ms /= double(times.size());
    return mean;
}

int PassTimesPadFrames(int64_t framesSoFar, int warmUp) {
    const int64_t after = (framesSoFar + warmUp) % kPassTimesFrames;
    return int((kPassTimesFrames - after) % kPassTimesFrames);
}

std::string AnalysisFlatnessLine(const std::vector<BenchRow>& rows) {
    const BenchRow* low = nullptr;
    const BenchRow* high = nullptr;
    for (const BenchRow& row : rows) {
        if (row.passLines == 0) continue;
        if (!low || row.passes.Analysis() < low->passes.Analysis()) low = &row;
        if (!high || row.passes.Analysis() > high->passes.Analysis()) high = &row;
    }
    const std::string prefix = "analysis (stab + fields) across sizes: ";
    int measured = 0;
    for (const BenchRow& row : rows) measured += row.passLines > 0 ? 1 : 0;
    if (measured < 2) return prefix + "not compared (pass times for " + std::to_string(measured) + " size(s))";
    const double lowMs = low->passes.Analysis(), highMs = high->passes.Analysis();
    std::string text = prefix + "min " + Fixed(lowMs, 3) + " ms (" + SizeText(low->width, low->height) + "), max " +
                       Fixed(highMs, 3) + " ms (" + SizeText(high->width, high->height) + ")";
    if (lowMs <= 0.0) return text + ": not compared (a zero minimum)";
    const double ratio = highMs / lowMs;
    text += ", max/min " + Fixed(ratio, 2);
    return text + (ratio <= kFlatRatio ? ": flat (within " + Fixed((kFlatRatio - 1.0) * 100.0, 0) + "%)"
                                       : ": NOT flat (more than " + Fixed((kFlatRatio - 1.0) * 100.0, 0) +
                                             "% apart)");
}

std::string FormatBenchTable(const std::vector<BenchRow>& rows, int frames) {
    std::ostringstream out;
    const auto row = [&](const std::string& size, const std::string& effect, const std::string& copy,
                         const std::string& ratio, const std::string& analysis, const std::string& share,
                         const std::string& main, const std::string& blit, const std::string& debris,
                         const std::string& debrisRatio) {
        out << std::left << std::setw(11) << size << std::right << std::setw(11) << effect << std::setw(10) << copy
            << std::setw(8) << ratio << std::setw(13) << analysis << std::setw(8) << share << std::setw(10) << main
            << std::setw(9) << blit << std::setw(11) << debris << std::setw(13) << debrisRatio << "\n";
    };
    row("size", "effect ms", "copy ms", "ratio", "analysis ms", "share", "main ms", "blit ms", "debris ms",
        "debris/copy");
    std::vector<std::string> notes;
    const int expectedLines = frames / kPassTimesFrames;
    for (const BenchRow& r : rows) {
        const std::string size = SizeText(r.width, r.height);
        const std::string ratio = r.copyMs > 0.0 ? Fixed(r.effectMs / r.copyMs, 1) + "x" : "-";
        if (r.passLines == 0) {
            row(size, Fixed(r.effectMs, 2), Fixed(r.copyMs, 2), ratio, "-", "-", "-", "-", "-", "-");
            notes.push_back(size + ": no \"passes ms:\" line captured, so no pass times (the plugin prints them only "
                                   "when FX_PASS_TIMES is set as it loads)");
            continue;
        }
        const std::string share = r.effectMs > 0.0 ? Fixed(100.0 * r.passes.Analysis() / r.effectMs, 1) + "%" : "-";
        const std::string debrisRatio = r.copyMs > 0.0 ? Fixed(r.passes.Debris() / r.copyMs, 1) + "x" : "-";
        row(size, Fixed(r.effectMs, 2), Fixed(r.copyMs, 2), ratio, Fixed(r.passes.Analysis(), 3), share,
            Fixed(r.passes.Main(), 3), Fixed(r.passes.Blit(), 3), Fixed(r.passes.Debris(), 3), debrisRatio);
        if (r.passLines != expectedLines)
            notes.push_back(size + ": " + std::to_string(r.passLines) + " \"passes ms:\" lines captured, expected " +
                            std::to_string(expectedLines) + "; the pass times may include other frames");
    }
    for (const std::string& note : notes) out << "note: " << note << "\n";
    out << AnalysisFlatnessLine(rows) << "\n";
    return out.str();
}

bool RunBench(const BenchOptions& options, std::ostream& out, std::ostream& progress, std::string* error) {
    if (options.frames < kPassTimesFrames || options.frames % kPassTimesFrames != 0) {
        *error = "bench needs a multiple of " + std::to_string(kPassTimesFrames) + " frames";
        return false;
    }
    // The plugin reads it once, as its library loads.
    if (!SetProcessEnvironment("FX_PASS_TIMES", "1", error)) return false;

    Session session;
    if (!session.Open(options.pluginPath, ContextOptions(), error)) return false;
    const PluginLibrary& library = session.Library();
    PluginDescription description;
    if (!DescribePlugin(library, nullptr, &description, error)) return false;
    if (description.minInputs > 1) {
        *error = "plugin needs " + std::to_string(description.minInputs) + " inputs; fxhost provides one";
        return false;
    }
    const bool withInput = description.maxInputs >= 1;

    CopyPass copy;
    if (!copy.Create(error)) return false;
    PadInstance pad;
    pad.library = &library;
    if (!pad.surface.Create(kPadWidth, kPadHeight, error)) return false;
    pad.id = InstantiatePlugin(library, pad.surface.Viewport(), error);
    if (!pad.id) return false;
    std::vector<uint8_t> pixels;
    RenderPerformer(0, kHostFps, kPadWidth, kPadHeight, &pixels);
    pad.surface.UploadInput(pixels.data());

    int64_t pluginFrames = 0;  // the plugin's process-wide frame count
    std::vector<BenchRow> rows;
    for (const auto& [width, height] : options.sizes) {
        const std::string size = SizeText(width, height);
        BenchRow row;
        row.width = width;
        row.height = height;

        // A fresh instance on a fresh surface, with the performer uploaded once.
        if (!session.surface.Create(width, height, error)) return false;
        if (!session.Instantiate(session.surface.Viewport(), error)) return false;
        PluginDescription named;
        if (!DescribePlugin(library, session.Instance(), &named, error)) return false;
        for (const auto& [name, value] : options.sets)
            if (!SetParamByName(library, session.Instance(), named, name, value, error)) return false;
        RenderPerformer(0, kHostFps, width, height, &pixels);
        session.surface.UploadInput(pixels.data());
        // A dancing performer, rendered up front so that drawing it costs no time.
        std::vector<std::vector<uint8_t>> moving(options.moving ? kBenchMovingFrames : 0);
        for (size_t k = 0; k < moving.size(); ++k) RenderPerformer(int(k), 30.0, width, height, &moving[k]);

        const int padFrames = PassTimesPadFrames(pluginFrames, kBenchWarmUpFrames);
        progress << "bench " << size << ": " << padFrames << " pad + " << kBenchWarmUpFrames << " warm-up + "
                 << options.frames << " timed effect frames, then the copy pass\n"
                 << std::flush;
        const auto effectFrame = [&](int i) {
            if (!moving.empty()) session.surface.UploadInput(moving[size_t(i) % moving.size()].data());
            return PluginFrame(library, session.Instance(), session.surface, named.setTime, withInput, i);
        };
        {
            // Pad and warm-up frames: their pass-time lines are not ours.
            StderrCapture capture;
            if (!capture.Begin(error)) return false;
            for (int i = 0; i < padFrames; ++i, ++pad.frames)
                if (!PluginFrame(library, pad.id, pad.surface, description.setTime, withInput, pad.frames)) {
                    EndCapture(capture, progress, nullptr, error);
                    *error = "pad frame " + std::to_string(i) + ": process OpenGL (code 17) failed";
                    return false;
                }
            for (int i = 0; i < kBenchWarmUpFrames; ++i)
                if (!effectFrame(i)) {
                    EndCapture(capture, progress, nullptr, error);
                    *error = size + ": warm-up frame " + std::to_string(i) + ": process OpenGL (code 17) failed";
                    return false;
                }
            glFinish();
            if (!EndCapture(capture, progress, nullptr, error)) return false;
            pluginFrames += padFrames + kBenchWarmUpFrames;
        }
        {
            StderrCapture capture;
            if (!capture.Begin(error)) return false;
            const bool timed = TimeFrames(
                options.frames, [&](int i) { return effectFrame(kBenchWarmUpFrames + i); }, &row.effectMs);
            std::vector<PassTimes> lines;
            if (!EndCapture(capture, progress, &lines, error)) return false;
            if (!timed) {
                *error = size + ": a timed frame failed: process OpenGL (code 17)";
                return false;
            }
            pluginFrames += options.frames;
            row.passLines = int(lines.size());
            row.passes = AveragePassTimes(lines);
        }
        session.Deinstantiate();

        const auto copyFrame = [&](int) {
            session.surface.PrepareFrame();
            copy.Draw(session.surface);
            return true;
        };
        for (int i = 0; i < kBenchWarmUpFrames; ++i) copyFrame(i);
        TimeFrames(options.frames, copyFrame, &row.copyMs);
        if (const GLenum glError = glGetError(); glError != GL_NO_ERROR) {
            std::ostringstream text;
            text << size << ": copy pass: GL error 0x" << std::hex << glError;
            *error = text.str();
            return false;
        }
        progress << "bench " << size << ": effect " << Fixed(row.effectMs, 2) << " ms, copy " << Fixed(row.copyMs, 2) << " ms per frame\n"
                 << std::flush;
        rows.push_back(row);
    }

    out << "bench " << options.pluginPath << ": " << options.frames << " timed frames per size after "
        << kBenchWarmUpFrames << " warm-up frames, glFinish after each; input: synthetic performer\n"
        << "effect, copy: wall ms per frame (copy: fxhost's plain copy pass of the same size)\n"
        << (options.moving ? "the performer dances: one upload of its next frame per effect frame\n" : "")
        << "analysis (stab + fields), main, blit, debris: the plugin's own GPU pass ms; share = analysis / effect\n\n"
        << FormatBenchTable(rows, options.frames);
    return true;
}

}  // namespace fxhost
