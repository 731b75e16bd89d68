// The pre pass: the effect's pre program drawn once per frame into a
// smaller target that the state and main programs read as preTex.
#pragma once

#include <string>

#include "CapabilityFrame.h"
#include "RenderTarget.h"
#include "ShaderProgram.h"

class PrePass {
public:
    static constexpr GLuint kUnit = 4;

    struct Settings {
        float scale = 0.5f;
        double pixelBudget = 1036800.0;
        int fixedWidth = 0, fixedHeight = 0;  // used when the width is above 0
    };

    // Target size for a render size: `scale` of it, never below 720 rows
    // above 720, the whole of it at or below, within the pixel budget.
    static void Size(const Settings& settings, GLuint renderWidth, GLuint renderHeight, GLuint& width, GLuint& height);

    // `label` names the program in a failed build's report.
    bool BuildProgram(const std::string& vertexText, const std::string& fragmentText,
                      ffglex::ShaderProgram::Label label);
    // Sizes the target and draws into it; skipped when the target cannot exist.
    void Run(const CapabilityFrame& frame, const Settings& settings);
    // preTexel for the main program; nothing when the target is absent.
    void SetUniforms(ffglex::ShaderProgram& program) const;
    void Release();

    bool Exists() const { return width > 0; }
    GLuint Width() const { return width; }
    GLuint Height() const { return height; }
    GLuint Texture() const { return target.GetTextureId(); }
    GLuint ProgramId() const { return program.GetProgramId(); }

private:
    ffglex::ShaderProgram program;
    ffglex::RenderTarget target;
    GLuint width = 0, height = 0;  // zero: the target is absent
};
