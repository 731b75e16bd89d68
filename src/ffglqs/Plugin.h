// A GL effect with one main program: a fixed fragment header, one uniform
// per parameter, a clock and the built-in uniforms uploaded every frame.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "CFFGLPlugin.h"
#include "Clock.h"
#include "ContextTag.h"
#include "Param.h"
#include "ScreenQuad.h"
#include "ShaderProgram.h"

namespace ffglqs {

class Plugin : public CFFGLPlugin {
public:
    Plugin();
    ~Plugin() override;

    FFUInt32 InitGL(const FFGLViewportStruct* viewport) override;
    FFUInt32 DeInitGL() override;
    const char* GetParameterDisplay(FFUInt32 index) override;
    FFUInt32 SetFloatParameter(FFUInt32 index, float value) override;
    FFUInt32 SetTextParameter(FFUInt32 index, const char* value) override;
    float GetFloatParameter(FFUInt32 index) override;
    const char* GetTextParameter(FFUInt32 index) override;
    FFUInt32 ProcessOpenGL(ProcessOpenGLStruct* process) override;
    void SetSampleRate(int rate) override;

    virtual FFUInt32 OnInitGL();
    virtual void OnUpdate();
    virtual FFUInt32 OnRender(ProcessOpenGLStruct* process);
    virtual void OnDeInitGL();
    // The program this frame draws with, chosen before the built-in and
    // parameter uniforms are uploaded to it: the main program unless an
    // effect keeps specialised forms of it.
    virtual ffglex::ShaderProgram& FrameProgram();

    void SetFragmentShader(std::string text) { fragmentBody = std::move(text); }
    // A parameter (by index) declared as a constant of this value.
    struct ConstantParam {
        size_t parameter;
        float value;
        bool operator==(const ConstantParam& o) const { return parameter == o.parameter && value == o.value; }
    };
    // Header, one uniform declaration per parameter, then the body. The
    // parameters in `constants` are declared as constants instead, so code
    // they switch off compiles away.
    std::string BuildFragmentText(const std::string& body, const std::vector<ConstantParam>& constants = {}) const;

    void UploadBuiltinUniforms(ffglex::ShaderProgram& program) const;
    void UploadParamUniforms(ffglex::ShaderProgram& program) const;
    void UpdateClock();

    void AddParam(const std::shared_ptr<ParamRange>& param);
    void AddParam(const std::shared_ptr<ParamOption>& param);
    // Exact, case-sensitive match; empty when none.
    std::shared_ptr<Param> GetParam(std::string_view name) const;
    const std::vector<std::shared_ptr<Param>>& GetParams() const { return params; }

    const ClockState& GetClock() const { return clock; }
    int GetFrameCounter() const { return frameCounter; }
    const std::string& GetFragmentHeader() const { return fragmentHeader; }
    const std::string& GetVertexShaderText() const { return vertexShaderText; }

protected:
    std::vector<std::shared_ptr<Param>> params;
    std::string fragmentBody;
    std::string fragmentHeader;
    std::string vertexShaderText;
    ffglex::ShaderProgram mainProgram;
    ffglex::ScreenQuad screenQuad;
    // The context InitGL ran in: the only one our GL objects exist in.
    ffglex::ContextTag glContext;

private:
    // The context whose mark this instance holds (0 when none).
    ffglex::ContextId heldMark = 0;
    ClockState clock;
    int frameCounter = 0;
    int64_t startStamp;
};

}  // namespace ffglqs
