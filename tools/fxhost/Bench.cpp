// "bench": wall time per frame of the effect and of a plain copy pass, taking
// turns in rounds with glFinish after every frame, plus the plugin's own pass
// timings, for each size and parameter configuration.
#include "Bench.h"

#include "Commands.h"
#include "HostProgram.h"
#include "OutputFiles.h"
#include "PluginQuery.h"
#include "Session.h"
#include "StderrCapture.h"
#include "Sweep.h"
#include "SyntheticPerformer.h"
#include "Utf8Path.h"

#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <locale>
#include <sstream>
#include <utility>

namespace fxhost {

const char* const PassTimes::kNames[PassTimes::kSegments] = {"stab",  "fields", "hist", "pre",
                                                             "state", "main",   "blit", "debris"};

namespace {

constexpr char kPassTimesPrefix[] = "passes ms:";
constexpr char kPhysicsPrefix[] = "physics ms:";
constexpr double kHostFps = 60.0;  // host time advances 1/60 s per frame
constexpr double kBpm = 120.0;
// The instance that only advances the plugin's frame count: small, so that
// its frames cost little beyond the size-independent analysis.
constexpr FFUInt32 kPadWidth = 160, kPadHeight = 90;
// Analysis max/min up to this counts as flat.
constexpr double kFlatRatio = 1.25;
// The debris figures of a run without debris.
constexpr char kNoFigure[] = "\u2013";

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
        program_ = BuildHostProgram(vertexSource, fragmentSource, "copy pass", error);
        if (!program_) return false;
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
    GLuint program_ = 0, vertexArray_ = 0;
    GLint sourceLocation_ = -1, originLocation_ = -1;
};

// The second instance that pads the plugin's frame count between runs.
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

// Ends a capture, hands on whatever is not a pass-time line (everything
// when `verbose`) and answers the pass-time lines.
bool EndCapture(StderrCapture& capture, std::ostream& progress, bool verbose, std::vector<PassTimes>* times,
                std::string* error) {
    std::string text, others;
    if (!capture.End(&text, error)) return false;
    std::vector<PassTimes> found;
    SplitPassTimes(text, &found, &others);
    progress << (verbose ? text : others) << std::flush;
    if (times) *times = std::move(found);
    return true;
}

std::string Fixed(double value, int decimals) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(decimals) << value;
    return text.str();
}

// `ms` as a multiple of the copy pass, "12.3x"; "-" without a copy time.
std::string Ratio(double ms, double copyMs) {
    if (!(copyMs > 0.0)) return "-";
    const double ratio = ms / copyMs;
    return Fixed(ratio, ratio < 10.0 ? 2 : ratio < 100.0 ? 1 : 0) + "x";
}

// A non-negative finite number filling the whole word.
bool ParseMs(const std::string& word, double* value) {
    char* end = nullptr;
    const double parsed = std::strtod(word.c_str(), &end);
    if (word.empty() || end != word.c_str() + word.size() || !std::isfinite(parsed) || parsed < 0.0) return false;
    *value = parsed;
    return true;
}

// The words of `line` after `prefix`, a trailing CR dropped; false when the
// line does not start with the prefix.
bool WordsAfter(const std::string& line, const char* prefix, std::istringstream* words) {
    std::string text = line;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    const size_t length = std::strlen(prefix);
    if (text.compare(0, length, prefix) != 0) return false;
    words->str(text.substr(length));
    return true;
}

bool NothingLeft(std::istringstream& words) {
    std::string extra;
    return !(words >> extra);
}

// The table's columns: a segment name over the columns it spans, then each
// column's own heading.
struct Column {
    const char* group;
    const char* heading;
};
constexpr Column kColumns[] = {
    {"", "size"},
    {"frame", "ms"},  {"", "/copy"},
    {"stab", "ms"},   {"", "/copy"},
    {"fields", "ms"}, {"", "/copy"}, {"", "phys"},
    {"main", "ms"},   {"", "/copy"},
    {"blit", "ms"},   {"", "/copy"},
    {"debris", "ms"}, {"", "/copy"},
    {"copy", "ms"},
};
constexpr size_t kColumnCount = sizeof kColumns / sizeof kColumns[0];
constexpr size_t kColumnGap = 2;
using TableRow = std::array<std::string, kColumnCount>;

TableRow RowCells(const BenchRow& r) {
    const PassTimes& p = r.passes;
    const bool timed = r.passLines > 0;
    const auto ms = [&](double value) { return timed ? Fixed(value, 3) : std::string("-"); };
    const auto ratio = [&](double value) { return timed ? Ratio(value, r.copyMs) : std::string("-"); };
    const std::string physics =
        timed && p.hasPhysics && p.Fields() > 0.0 ? Fixed(100.0 * p.physicsMs / p.Fields(), 1) + "%" : "-";
    const std::string debrisMs = r.debrisOff ? kNoFigure : ms(p.Debris());
    const std::string debrisRatio = r.debrisOff ? kNoFigure : ratio(p.Debris());
    return {SizeText(r.width, r.height), Fixed(r.effectMs, 2), Ratio(r.effectMs, r.copyMs),
            ms(p.Stab()),                ratio(p.Stab()),      ms(p.Fields()),
            ratio(p.Fields()),           physics,              ms(p.Main()),
            ratio(p.Main()),             ms(p.Blit()),         ratio(p.Blit()),
            debrisMs,                    debrisRatio,          Fixed(r.copyMs, 2)};
}

// Characters on screen of UTF-8 text: its bytes less continuation bytes.
size_t ShownWidth(const std::string& text) {
    return size_t(std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Every column as wide as its widest cell (a segment name spanning several
// widens the first); the size on the left, numbers on the right.
std::string LayOutTable(const std::vector<TableRow>& rows) {
    size_t width[kColumnCount];
    for (size_t c = 0; c < kColumnCount; ++c) {
        width[c] = std::strlen(kColumns[c].heading);
        for (const TableRow& row : rows) width[c] = std::max(width[c], ShownWidth(row[c]));
    }
    for (size_t c = 0; c < kColumnCount; ++c) {
        if (!*kColumns[c].group) continue;
        size_t span = width[c];
        for (size_t k = c + 1; k < kColumnCount && !*kColumns[k].group; ++k) span += kColumnGap + width[k];
        width[c] += std::max(span, std::strlen(kColumns[c].group)) - span;
    }
    // Segment names start over their first column.
    std::string table;
    size_t position = 0;
    for (size_t c = 0; c < kColumnCount; ++c) {
        if (*kColumns[c].group) table += std::string(position - table.size(), ' ') + kColumns[c].group;
        position += width[c] + kColumnGap;
    }
    table += "\n";
    const auto line = [&](const auto& cell) {
        std::string text;
        for (size_t c = 0; c < kColumnCount; ++c) {
            const std::string value = cell(c);
            const std::string padding(width[c] - ShownWidth(value), ' ');
            text += (c ? std::string(kColumnGap, ' ') + padding + value : value + padding);
        }
        text.erase(text.find_last_not_of(' ') + 1);
        return text + "\n";
    };
    table += line([](size_t c) { return std::string(kColumns[c].heading); });
    for (const TableRow& row : rows) table += line([&](size_t c) { return row[c]; });
    return table;
}

// A JSON string: quotes, backslashes and control characters escaped; other
// bytes (UTF-8 included) as they are.
std::string JsonString(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(static_cast<unsigned char>(c)));
            quoted += escaped;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

// A JSON number; null for what JSON cannot hold (NaN, infinities).
std::string JsonNumber(double value) {
    if (!std::isfinite(value)) return "null";
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << std::setprecision(9) << value;
    return text.str();
}

bool WriteTextFile(const std::string& path, const std::string& text, std::string* error) {
    std::ofstream file(PathFromUtf8(path), std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    if (!file) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// Why the plugin cannot run `config` (a parameter it lacks, a value it does
// not take); empty when it can.
std::string ConfigFault(const PluginDescription& description, const BenchConfig& config) {
    for (const auto& [name, value] : config.sets) {
        if (!description.FindParam(name)) return "the plugin has no parameter " + name;
        const ParamInfo* param = nullptr;
        float number = 0.0f;
        std::string why;
        if (!ResolveParamValue(description, name, value, &param, &number, &why)) return why;
    }
    return "";
}

std::string ConfigHeading(const BenchConfig& config, const ParamSets& sets) {
    std::string values;
    for (const ParamSets* list : {&config.sets, &sets})
        for (const auto& [name, value] : *list) values += (values.empty() ? "" : ", ") + name + "=" + value;
    if (config.sets.empty()) values = "the plugin's defaults" + (values.empty() ? "" : ", then " + values);
    return "configuration " + config.name + ": " + values;
}

// What the runs of one bench share.
struct BenchState {
    const BenchOptions& options;
    std::ostream& progress;
    Session& session;
    const PluginDescription& description;  // without an instance
    bool withInput;
    CopyPass& copy;
    PadInstance& pad;
    int64_t pluginFrames = 0;  // the plugin's process-wide frame count
};

// One size and configuration on the session's surface: a fresh instance with
// the configuration's values and then the command line's, pad and warm-up
// frames, then the timed frames of the effect and the copy pass taking turns
// in rounds. `still` is the performer's first frame, `moving` its dance
// (empty without --moving).
bool MeasureRun(BenchState& state, const BenchConfig& config, const std::vector<uint8_t>& still,
                const std::vector<std::vector<uint8_t>>& moving, BenchRow* row, std::string* error) {
    Session& session = state.session;
    const PluginLibrary& library = session.Library();
    const std::string run = SizeText(row->width, row->height) + " " + config.name;
    if (!session.Instantiate(session.surface.Viewport(), error)) return false;
    PluginDescription named;
    if (!DescribePlugin(library, session.Instance(), &named, error)) return false;
    for (const ParamSets* sets : {&config.sets, &state.options.sets})
        for (const auto& [name, value] : *sets)
            if (!SetParamByName(library, session.Instance(), named, name, value, error)) return false;
    session.surface.UploadInput(still.data());

    const int frames = state.options.frames;
    // Debris figures only where the instance has debris.
    const ParamInfo* material = named.FindParam("Material");
    const ParamInfo* debris = named.FindParam("Debris");
    row->debrisOff = (material && material->type == FF_TYPE_OPTION &&
                      GetParamValue(library, session.Instance(), material->id) < 0.5f) ||
                     (debris && GetParamValue(library, session.Instance(), debris->id) <= 0.0f);

    const int padFrames = PassTimesPadFrames(state.pluginFrames, kBenchWarmUpFrames);
    state.progress << "bench " << run << ": " << kBenchWarmUpFrames << " warm-up + " << frames
                   << " timed effect frames, taking turns with " << frames << " copy frames";
    if (padFrames > 0)
        state.progress << " (first " << padFrames << " frames on a spare instance, so that the timed frames fill "
                       << "whole " << kPassTimesFrames << "-frame pass-time lines)";
    state.progress << "\n" << std::flush;
    const auto effectFrame = [&](int i) {
        if (!moving.empty()) session.surface.UploadInput(moving[size_t(i) % moving.size()].data());
        return PluginFrame(library, session.Instance(), session.surface, named.setTime, state.withInput, i);
    };
    const auto copyFrame = [&](int) {
        session.surface.PrepareFrame();
        state.copy.Draw(session.surface);
        return true;
    };
    {
        // Pad and warm-up frames: their pass-time lines are not ours.
        StderrCapture capture;
        if (!capture.Begin(error)) return false;
        PadInstance& pad = state.pad;
        for (int i = 0; i < padFrames; ++i, ++pad.frames)
            if (!PluginFrame(library, pad.id, pad.surface, state.description.setTime, state.withInput, pad.frames)) {
                EndCapture(capture, state.progress, state.options.verbose, nullptr, error);
                *error = "pad frame " + std::to_string(i) + ": process OpenGL (code 17) failed";
                return false;
            }
        for (int i = 0; i < kBenchWarmUpFrames; ++i)
            if (!effectFrame(i)) {
                EndCapture(capture, state.progress, state.options.verbose, nullptr, error);
                *error = run + ": warm-up frame " + std::to_string(i) + ": process OpenGL (code 17) failed";
                return false;
            }
        for (int i = 0; i < kBenchWarmUpFrames; ++i) copyFrame(i);
        glFinish();
        if (!EndCapture(capture, state.progress, state.options.verbose, nullptr, error)) return false;
        state.pluginFrames += padFrames + kBenchWarmUpFrames;
    }
    {
        // The copy frames make no call to the plugin: the effect frames alone
        // still fill whole pass-time lines.
        StderrCapture capture;
        if (!capture.Begin(error)) return false;
        double effectMs = 0.0, copyMs = 0.0;
        bool timed = true;
        for (int done = 0; timed && done < frames; done += kBenchRoundFrames) {
            const int count = std::min(kBenchRoundFrames, frames - done);
            double ms = 0.0;
            timed = TimeFrames(count, [&](int i) { return effectFrame(kBenchWarmUpFrames + done + i); }, &ms);
            effectMs += ms * count;
            if (timed) TimeFrames(count, copyFrame, &ms);
            copyMs += ms * count;
        }
        std::vector<PassTimes> lines;
        if (!EndCapture(capture, state.progress, state.options.verbose, &lines, error)) return false;
        if (!timed) {
            *error = run + ": a timed frame failed: process OpenGL (code 17)";
            return false;
        }
        state.pluginFrames += frames;
        row->effectMs = effectMs / frames;
        row->copyMs = copyMs / frames;
        row->passLines = int(lines.size());
        row->passes = AveragePassTimes(lines);
    }
    session.Deinstantiate();
    if (const GLenum glError = glGetError(); glError != GL_NO_ERROR) {
        std::ostringstream text;
        text << run << ": GL error 0x" << std::hex << glError << " after the effect and copy frames";
        *error = text.str();
        return false;
    }
    state.progress << "bench " << run << ": effect " << Fixed(row->effectMs, 2) << " ms, copy "
                   << Fixed(row->copyMs, 2) << " ms per frame\n"
                   << std::flush;
    return true;
}

}  // namespace

const std::vector<BenchConfig>& BenchConfigs() {
    static const std::vector<BenchConfig> configs = {
        {"default", {}},
        {"features", {{"Studio_3D", "1"}, {"Volume_3D", "1"}, {"Motion_Mode", "Motion"}, {"Scope", "Person"}}},
        {"debris", {{"Material", "Auto"}, {"Scope", "Person"}}},
    };
    return configs;
}

const BenchConfig* FindBenchConfig(const std::string& name) {
    for (const BenchConfig& config : BenchConfigs())
        if (config.name == name) return &config;
    return nullptr;
}

bool ParsePassTimesLine(const std::string& line, PassTimes* out) {
    std::istringstream words;
    if (!WordsAfter(line, kPassTimesPrefix, &words)) return false;
    PassTimes times;
    for (int k = 0; k < PassTimes::kSegments; ++k) {
        std::string name, number;
        if (!(words >> name >> number) || name != PassTimes::kNames[k] || !ParseMs(number, &times.ms[k])) return false;
    }
    if (!NothingLeft(words)) return false;
    *out = times;
    return true;
}

bool ParsePhysicsLine(const std::string& line, double* ms) {
    std::istringstream words;
    std::string number;
    double value = 0.0;
    if (!WordsAfter(line, kPhysicsPrefix, &words) || !(words >> number) || !ParseMs(number, &value) ||
        !NothingLeft(words))
        return false;
    *ms = value;
    return true;
}

void SplitPassTimes(const std::string& text, std::vector<PassTimes>* times, std::string* others) {
    times->clear();
    others->clear();
    bool physicsMayFollow = false;  // the last line was a passes line without its physics line yet
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string line = text.substr(start, end - start);
        start = end;
        std::string bare = line;
        if (!bare.empty() && bare.back() == '\n') bare.pop_back();
        PassTimes parsed;
        double physics = 0.0;
        if (ParsePassTimesLine(bare, &parsed)) {
            times->push_back(parsed);
            physicsMayFollow = true;
            continue;
        }
        if (physicsMayFollow && ParsePhysicsLine(bare, &physics)) {
            times->back().hasPhysics = true;
            times->back().physicsMs = physics;
            physicsMayFollow = false;
            continue;
        }
        physicsMayFollow = false;
        others->append(line);
    }
}

PassTimes AveragePassTimes(const std::vector<PassTimes>& times) {
    PassTimes mean;
    if (times.empty()) return mean;
    mean.hasPhysics = true;
    for (const PassTimes& t : times) {
        for (int k = 0; k < PassTimes::kSegments; ++k) mean.ms[k] += t.ms[k];
        mean.hasPhysics = mean.hasPhysics && t.hasPhysics;
        mean.physicsMs += t.physicsMs;
    }
    for (double& ms : mean.ms) ms /= double(times.size());
    mean.physicsMs = mean.hasPhysics ? mean.physicsMs / double(times.size()) : 0.0;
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
    const std::string bound = Fixed((kFlatRatio - 1.0) * 100.0, 0) + "%";
    if (ratio <= kFlatRatio) return text + ": flat (within " + bound + ")";
    // Say the direction measured: on a loaded machine the larger figure can
    // come at the smaller size.
    const bool grows = size_t(high->width) * high->height >= size_t(low->width) * low->height;
    return text + (grows ? ": grows with the size" : ": larger at the smaller size") + " (more than " + bound +
           " apart; a measurement, not a failure: " +
           (grows ? "the analysis costs more at larger outputs)" : "the machine was likely busier then)");
}

std::string FormatBenchTable(const std::vector<BenchRow>& rows, int frames) {
    std::vector<TableRow> cells;
    std::vector<std::string> notes;
    const int expectedLines = frames / kPassTimesFrames;
    for (const BenchRow& r : rows) {
        cells.push_back(RowCells(r));
        const std::string size = SizeText(r.width, r.height);
        if (r.passLines == 0)
            notes.push_back(size + ": no \"passes ms:\" line captured, so no pass times (the plugin prints them only "
                                   "when FX_PASS_TIMES is set as it loads)");
        else if (r.passLines != expectedLines)
            notes.push_back(size + ": " + std::to_string(r.passLines) + " \"passes ms:\" lines captured, expected " +
                            std::to_string(expectedLines) + "; the pass times may include other frames");
    }
    std::string text = LayOutTable(cells);
    for (const std::string& note : notes) text += "note: " + note + "\n";
    return text + AnalysisFlatnessLine(rows) + "\n";
}

std::string BenchJson(const BenchOptions& options, const std::vector<BenchRow>& rows) {
    std::ostringstream out;
    out << "{\n  \"plugin\": " << JsonString(options.pluginPath) << ",\n  \"frames\": " << options.frames
        << ",\n  \"moving\": " << (options.moving ? "true" : "false") << ",\n  \"rows\": [";
    for (size_t i = 0; i < rows.size(); ++i) {
        const BenchRow& r = rows[i];
        const PassTimes& p = r.passes;
        // No pass-time line, no pass figures: null rather than a made-up zero.
        const auto ms = [&](double value) { return r.passLines > 0 ? JsonNumber(value) : std::string("null"); };
        out << (i ? "," : "") << "\n    {\"config\": " << JsonString(r.config) << ", \"width\": " << r.width
            << ", \"height\": " << r.height << ", \"frame_ms\": " << JsonNumber(r.effectMs)
            << ", \"copy_ms\": " << JsonNumber(r.copyMs) << ", \"stab_ms\": " << ms(p.Stab())
            << ", \"fields_ms\": " << ms(p.Fields())
            << ", \"physics_ms\": " << (p.hasPhysics ? ms(p.physicsMs) : std::string("null"))
            << ", \"main_ms\": " << ms(p.Main()) << ", \"blit_ms\": " << ms(p.Blit())
            << ", \"debris_ms\": " << ms(p.Debris()) << ", \"pass_lines\": " << r.passLines << "}";
    }
    out << (rows.empty() ? "" : "\n  ") << "]\n}\n";
    return out.str();
}

bool RunBench(const BenchOptions& options, std::ostream& out, std::ostream& progress, std::string* error,
              bool* usageFault) {
    if (options.sweep) return RunSweep(options, out, error, usageFault);
    if (options.frames < kPassTimesFrames || options.frames % kPassTimesFrames != 0) {
        *error = "bench needs a multiple of " + std::to_string(kPassTimesFrames) + " frames";
        return false;
    }
    if (!options.jsonPath.empty() && !CheckWritableFile(options.jsonPath, error)) return false;
    // The plugin reads it once, as its library loads.
    if (!SetProcessEnvironment("FX_PASS_TIMES", "1", error)) return false;

    Session session;
    if (!session.Open(options.pluginPath, ContextOptions(), error)) return false;
    const PluginLibrary& library = session.Library();
    PluginDescription description;
    if (!DescribePlugin(library, nullptr, &description, error)) return false;
    // The user's own settings name parameters of this plugin: a usage error otherwise.
    if (!CheckParamSets(description, options.sets, progress, error)) {
        if (usageFault) *usageFault = true;
        return false;
    }
    for (const auto& [width, height] : options.sizes)
        if (!CheckSizeFitsGL("--sizes", width, height, error)) {
            if (usageFault) *usageFault = true;
            return false;
        }
    if (description.minInputs > 1) {
        *error = "plugin needs " + std::to_string(description.minInputs) + " inputs; fxhost provides one";
        return false;
    }
    // A configuration the plugin cannot run is left out, so that any plugin
    // can be benched.
    std::vector<const BenchConfig*> configs;
    std::vector<std::string> skipped;
    for (const std::string& name : options.configs) {
        const BenchConfig* config = FindBenchConfig(name);
        if (!config) {
            *error = "no bench configuration \"" + name + "\"";
            return false;
        }
        const std::string fault = ConfigFault(description, *config);
        if (fault.empty()) configs.push_back(config);
        else skipped.push_back("configuration " + name + " skipped: " + fault);
    }

    CopyPass copy;
    if (!copy.Create(error)) return false;
    PadInstance pad;
    pad.library = &library;
    if (!pad.surface.Create(kPadWidth, kPadHeight, error)) return false;
    pad.id = InstantiatePlugin(library, pad.surface.Viewport(), error);
    if (!pad.id) return false;
    std::vector<uint8_t> still;
    RenderPerformer(0, kHostFps, kPadWidth, kPadHeight, &still);
    pad.surface.UploadInput(still.data());

    BenchState state{options, progress, session, description, description.maxInputs >= 1, copy, pad};
    std::vector<BenchRow> rows;  // per size, then per configuration
    for (const auto& [width, height] : options.sizes) {
        if (!session.surface.Create(width, height, error)) return false;
        RenderPerformer(0, kHostFps, width, height, &still);
        // A dancing performer, rendered up front so that drawing it costs no time.
        std::vector<std::vector<uint8_t>> moving(options.moving ? kBenchMovingFrames : 0);
        for (size_t k = 0; k < moving.size(); ++k) RenderPerformer(int(k), 30.0, width, height, &moving[k]);
        for (const BenchConfig* config : configs) {
            BenchRow row;
            row.config = config->name;
            row.width = width;
            row.height = height;
            if (!MeasureRun(state, *config, still, moving, &row, error)) return false;
            rows.push_back(row);
        }
    }

    out << "bench " << options.pluginPath << ": " << options.frames
        << " timed frames per size and configuration after " << kBenchWarmUpFrames
        << " warm-up frames, glFinish after each; input: synthetic performer\n"
        << "frame, copy: wall ms per frame of the effect and of fxhost's plain copy pass of the same size, taking "
           "turns in rounds of "
        << kBenchRoundFrames << " frames\n"
        << (options.moving ? "the performer dances: one upload of its next frame per effect frame\n" : "")
        << "stab, fields, main, blit, debris: the plugin's own GPU ms per frame; /copy: as a multiple of the copy "
           "pass;\nphys: the physics passes' share of fields; "
        << kNoFigure << ": no debris in that configuration (\"Material\" None or \"Debris\" 0)\n";
    for (const std::string& note : skipped) out << "note: " << note << "\n";
    std::vector<BenchRow> tracked;  // per configuration, then per size, as printed
    for (const BenchConfig* config : configs) {
        std::vector<BenchRow> own;
        for (const BenchRow& row : rows)
            if (row.config == config->name) own.push_back(row);
        out << "\n" << ConfigHeading(*config, options.sets) << "\n" << FormatBenchTable(own, options.frames);
        tracked.insert(tracked.end(), own.begin(), own.end());
    }
    if (!options.jsonPath.empty()) {
        if (!WriteTextFile(options.jsonPath, BenchJson(options, tracked), error)) return false;
        out << "\nfigures: " << options.jsonPath << "\n";
    }
    return true;
}

}  // namespace fxhost
