/*
 * Implements the host-facing plugin: GL setup and teardown, parameters reported and set by index,
 * and the per-frame path. InitGL builds the fragment text from the shared header, one declaration
 * per parameter and the body, compiles it with the vertex stage and makes the quad. Each
 * ProcessOpenGL advances the clock, binds the frame's program, uploads built-in and parameter
 * uniforms, then calls OnUpdate and OnRender, which subclasses replace.
 */
#include "Plugin.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "HostStateGuard.h"
#include "ScopedBindings.h"
#include "platform.h"

namespace ffglqs {

namespace {
// One display text for the whole process: the next query overwrites it.
char gDisplayText[16];

constexpr const char* kPluginHeader = R"(
		#version 410 core
		out vec4 fragColor;
		uniform vec2 resolution;
		uniform float time;
		uniform float deltaTime;
		uniform int frame;
		uniform float bpm;
		uniform float phase;
	)";
}  // namespace

Plugin::Plugin() : fragmentHeader(kPluginHeader), startStamp(platform::WallClockNs()) {}

Plugin::~Plugin() = default;

FFUInt32 Plugin::InitGL(const FFGLViewportStruct* viewport) {
    ffglex::CheckContextOnNextUse();
    ffglex::HostStateGuard hostState;
    // The context mark is held once per instance; a repeated InitGL without DeInitGL takes no
    // second one.
    if (heldMark == 0) {
        ffglex::HoldContextMark();
        heldMark = ffglex::CurrentContextId();
    }
    glContext.Capture();
    const std::string fragmentText = BuildFragmentText(fragmentBody);
    // Any failing step tears down what earlier steps made; DeInitGL also handles parts never made.
    if (!mainProgram.Compile(vertexShaderText, fragmentText) || !screenQuad.Initialise() || OnInitGL() != FF_SUCCESS) {
        DeInitGL();
        return FF_FAIL;
    }
    // The viewport is kept only on success and feeds the resolution uniform.
    if (viewport != nullptr) currentViewport = *viewport;
    return FF_SUCCESS;
}

FFUInt32 Plugin::DeInitGL() {
    // Away from our context nothing may be deleted: the releases only forget.
    ffglex::CheckContextOnNextUse();
    std::optional<ffglex::HostStateGuard> hostState;
    if (glContext.IsCurrent()) hostState.emplace();
    mainProgram.Release();
    screenQuad.Release();
    OnDeInitGL();
    // Cleared so the next InitGL holds a mark again.
    ffglex::DropContextMark(heldMark);
    heldMark = 0;
    return FF_SUCCESS;
}

const char* Plugin::GetParameterDisplay(FFUInt32 index) {
    if (index >= params.size()) return nullptr;
    const FFUInt32 type = params[index]->GetType();
    if (type == FF_TYPE_FILE || type == FF_TYPE_TEXT) return nullptr;
    char formatted[64];
    // %f gives six decimals and at most 15 characters are kept: 0.5 becomes 0.500000, 123456789.0
    // becomes 123456789.00000.
    std::snprintf(formatted, sizeof(formatted), "%f", static_cast<double>(params[index]->GetValue()));
    // The buffer is shared across instances, so the returned text lasts only until the next query.
    std::memset(gDisplayText, 0, sizeof(gDisplayText));
    std::memcpy(gDisplayText, formatted, std::min(std::strlen(formatted), sizeof(gDisplayText) - 1));
    return gDisplayText;
}

FFUInt32 Plugin::SetFloatParameter(FFUInt32 index, float value) {
    if (index >= params.size()) return FF_FAIL;
    params[index]->SetValue(value);
    return FF_SUCCESS;
}

FFUInt32 Plugin::SetTextParameter(FFUInt32, const char*) { return FF_FAIL; }

float Plugin::GetFloatParameter(FFUInt32 index) {
    return index < params.size() ? params[index]->GetValue() : 0.0f;
}

const char* Plugin::GetTextParameter(FFUInt32) { return nullptr; }

FFUInt32 Plugin::ProcessOpenGL(ProcessOpenGLStruct* process) {
    // Our programs, targets and vertex arrays exist only in the context we
    // were set up in.
    ffglex::CheckContextOnNextUse();
    // Off our context nothing is drawn and the frame reports failure.
    if (!glContext.IsCurrent()) return FF_FAIL;
    ffglex::HostStateGuard hostState;
    UpdateClock();
    ffglex::ShaderProgram& program = FrameProgram();
    // FrameProgram lets a subclass pick another program; the uniforms go to whichever it returns.
    ScopedProgramBinding programBinding(program.GetProgramId());
    UploadBuiltinUniforms(program);
    UploadParamUniforms(program);
    OnUpdate();
    return OnRender(process);
}

void Plugin::SetSampleRate(int rate) { sampleRate = rate; }

FFUInt32 Plugin::OnInitGL() { return FF_SUCCESS; }

void Plugin::OnUpdate() {}

FFUInt32 Plugin::OnRender(ProcessOpenGLStruct*) {
    ScopedProgramBinding programBinding(mainProgram.GetProgramId());
    screenQuad.Draw();
    return FF_SUCCESS;
}

void Plugin::OnDeInitGL() {}

ffglex::ShaderProgram& Plugin::FrameProgram() { return mainProgram; }

std::string Plugin::BuildFragmentText(const std::string& body, const std::vector<ConstantParam>& constants) const {
    std::string text = fragmentHeader;
    for (size_t index = 0; index < params.size(); ++index) {
        const auto constant = std::find_if(constants.begin(), constants.end(),
                                           [index](const ConstantParam& c) { return c.parameter == index; });
        if (constant == constants.end()) {
            text += "uniform float " + params[index]->GetName() + ";\n";
            continue;
        }
        char value[32];
        // %.9g prints enough digits to give back the same float: speed at 0.5 becomes const float
        // speed = float( 0.5 );.
        std::snprintf(value, sizeof value, "%.9g", static_cast<double>(constant->value));
        // A baked parameter has no uniform, so UploadParamUniforms finds location -1 for it and
        // sends nothing.
        text += "const float " + params[index]->GetName() + " = float( " + value + " );\n";
    }
    text += body;
    return text;
}

void Plugin::UploadBuiltinUniforms(ffglex::ShaderProgram& program) const {
    program.SetFloat("time", clock.time);
    program.SetFloat("deltaTime", clock.delta);
    program.SetInt("frame", frameCounter);
    program.SetVec2("resolution", static_cast<float>(currentViewport.width),
                    static_cast<float>(currentViewport.height));
    program.SetFloat("bpm", beatInfo.bpm);
    program.SetFloat("phase", beatInfo.barPhase);
}

void Plugin::UploadParamUniforms(ffglex::ShaderProgram& program) const {
    // An option parameter uploads its stored value, which can be fractional such as 1.7, not the
    // selected index.
    for (const auto& param : params) program.SetFloat(param->GetName(), param->GetValue());
}

void Plugin::UpdateClock() {
    // Raised before any upload, so the first frame's frame uniform is 1.
    ++frameCounter;
    if (HostClockEnabled())
        StepHostClock(clock, hostTime);
    else
        StepWallClock(clock, platform::WallClockNs() - startStamp);
}

void Plugin::AddParam(const std::shared_ptr<ParamRange>& param) {
    ParamRecord& record = AppendParamRecord(param->GetName(), FF_TYPE_STANDARD);
    record.elements.resize(1);
    const float value = param->GetValue();
    record.defaultFloat = (value < 0.0f || value > 1.0f) ? value : std::clamp(value, 0.0f, 1.0f);
    record.range = ParamLimits{param->GetRange().min, param->GetRange().max};
    params.push_back(param);
}

void Plugin::AddParam(const std::shared_ptr<ParamOption>& param) {
    ParamRecord& record = AppendParamRecord(param->GetName(), FF_TYPE_OPTION);
    record.defaultFloat = param->GetValue();
    const auto& options = param->GetOptions();
    record.elements.resize(options.size());
    for (size_t i = 0; i < options.size(); ++i) {
        record.elements[i].name = options[i].name;
        // Element values are the indices 0, 1, 2 and so on, so the host sends back an index that
        // ParamOption::SetValue maps to an option.
        record.elements[i].value = static_cast<float>(i);
    }
    params.push_back(param);
}

std::shared_ptr<Param> Plugin::GetParam(std::string_view name) const {
    for (const auto& param : params)
        if (param->GetName() == name) return param;
    return nullptr;
}

}  // namespace ffglqs
